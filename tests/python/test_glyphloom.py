"""The Python module against glyphloom-cli: the same pages, pixel for
pixel, as a PNG reader gets them from the files, and the same descriptor
bytes; errors carry their setting."""

import os
import struct
import subprocess
import tempfile
import unittest
import zlib

import glyphloom

CLI = os.environ["GLYPHLOOM_CLI"]
SANS = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"


def decode_png(data):
    """(width, height, channels, pixels) of an 8-bit PNG; a palette as RGBA."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    at, idat, palette, alpha = 8, b"", None, b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at : at + 8])
        body = data[at + 8 : at + 8 + length]
        at += 12 + length
        if kind == b"IHDR":
            width, height, depth, color = struct.unpack(">IIBB", body[:10])
            assert depth == 8
        elif kind == b"PLTE":
            palette = body
        elif kind == b"tRNS":
            alpha = body
        elif kind == b"IDAT":
            idat += body
    bpp = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[color]
    raw, rows, previous = zlib.decompress(idat), [], bytearray(width * bpp)
    stride = width * bpp
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1 : (y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b, c = previous[i], previous[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        previous = line
    pixels = b"".join(rows)
    if color == 3:
        out = bytearray()
        for index in pixels:
            out += palette[3 * index : 3 * index + 3] + bytes([alpha[index] if index < len(alpha) else 255])
        return width, height, 4, bytes(out)
    return width, height, bpp, pixels


class ModuleMatchesTheCommandLine(unittest.TestCase):
    CASES = [
        dict(pack=True, font_file=SANS, pixels=20, ranges="32-126", kerning=True, fnt="text"),
        dict(pack=True, font_file=SANS, pixels=28, chars=["AB", "é"], field="msdf", fnt="json"),
        dict(pack=True, font_file=SANS, pixels=16, chars="gq", format="alpha", fnt="xml"),
    ]

    def test_pages_and_descriptors(self):
        for settings in self.CASES:
            with self.subTest(settings=settings), tempfile.TemporaryDirectory() as folder:
                args = [CLI, "-q", "-o", os.path.join(folder, "atlas")]
                for key, value in settings.items():
                    for one in value if isinstance(value, list) else [value]:
                        args.append("--" + key.replace("_", "-"))
                        if one is not True:
                            args.append(str(one))
                subprocess.run(args, check=True)
                atlas = glyphloom.build(output=os.path.join(folder, "atlas"), **settings)
                self.assertGreater(len(atlas.pages), 0)
                for page in atlas.pages:
                    with open(os.path.join(folder, page.file), "rb") as f:
                        expected = decode_png(f.read())
                    self.assertEqual((page.width, page.height, page.channels), expected[:3])
                    self.assertEqual(page.data, expected[3], page.file)
                form = settings["fnt"]
                name = "atlas.json" if form == "json" else "atlas.fnt"
                with open(os.path.join(folder, name), "rb") as f:
                    self.assertEqual(atlas.descriptor(form, name="atlas"), f.read())

    def test_write_writes_the_set(self):
        with tempfile.TemporaryDirectory() as folder:
            out = os.path.join(folder, "ui")
            glyphloom.write(pack=True, font_file=SANS, chars="hi", output=out)
            self.assertEqual(sorted(os.listdir(folder)), ["ui.fnt", "ui_0.png"])

    def test_errors_name_their_setting(self):
        cases = [("pixels", dict(pixels=0)), ("no-such-key", dict(no_such_key=1)),
                 ("kerning", dict(kerning="maybe"))]
        for setting, settings in cases:
            with self.subTest(setting=setting):
                with self.assertRaises(glyphloom.Error) as raised:
                    glyphloom.build(pack=True, font_file=SANS, **settings)
                self.assertEqual(raised.exception.setting, setting)
                self.assertEqual(raised.exception.code, "bad settings")
        with self.assertRaises(glyphloom.Error) as raised:
            glyphloom.build(pack=True, font_file="/no/such/font.ttf")
        self.assertIn("no such file", str(raised.exception))

    def test_layout_draws_the_shaped_glyphs(self):
        # DejaVu Sans ligates "ffi": one glyph for three characters, which
        # no char of the descriptor names.
        atlas = glyphloom.build(pack=True, font_file=SANS, pixels=24, text="office")
        laid = atlas.layout("office")
        self.assertEqual([q.offset for q in laid.quads], [0, 1, 4, 5])
        self.assertEqual(laid.missing, [])
        self.assertEqual(laid.lines, 1)
        for quad in laid.quads:
            self.assertEqual(quad.src[2:], quad.dst[2:])
        xs = [q.dst[0] for q in laid.quads]
        self.assertEqual(xs, sorted(xs))
        self.assertEqual(atlas.layout("of\u00e9").missing, [2])
        with self.assertRaises(glyphloom.Error):
            glyphloom.build(font_file=SANS).layout("grid")

    def test_array_when_numpy_is_there(self):
        try:
            import numpy  # noqa: F401
        except ImportError:
            self.skipTest("NumPy is not installed")
        page = glyphloom.build(pack=True, font_file=SANS, chars="x").pages[0]
        self.assertEqual(page.array.shape, (page.height, page.width, page.channels))


if __name__ == "__main__":
    unittest.main()


class DynamicMatchesTheOfflineBuild(unittest.TestCase):
    """The Dynamic class: each glyph's box and pixels are the offline
    build's; places hold; a snapshot writes the set."""

    def grow(self, dynamic, text):
        ready, failed = {}, {}
        dynamic.request(text)
        while True:
            poll = dynamic.poll()
            ready.update(poll.ready)
            failed.update(poll.failed)
            for gone in poll.evicted:
                ready.pop(gone, None)
            if poll.waiting == 0 and not poll.ready and not poll.dirty:
                return ready, failed

    def box(self, page, c):
        row = page.width * page.channels
        return b"".join(
            page.data[(c.y + y) * row + c.x * page.channels : (c.y + y) * row + (c.x + c.width) * page.channels]
            for y in range(c.height)
        )

    def test_same_boxes_and_pixels_as_build(self):
        settings = dict(pack=True, font_file=SANS, pixels=32, field="msdf", chars="AVé", kerning=True)
        offline = glyphloom.build(**settings)
        dynamic = glyphloom.Dynamic(max_pages=2, threads=2, **settings)
        ready, failed = self.grow(dynamic, "éVA")
        self.assertEqual(failed, {})
        self.assertEqual(set(ready), set("AVé"))
        for want in offline.chars:
            got = ready[chr(want.id)]
            self.assertEqual((got.width, got.height, got.x_offset, got.y_offset, got.x_advance),
                             (want.width, want.height, want.x_offset, want.y_offset, want.x_advance))
            self.assertEqual(self.box(dynamic.page(got.page), got), self.box(offline.pages[want.page], want))
        # Asked for again: the places hold.
        again, _ = self.grow(dynamic, "AV")
        self.assertEqual(again, {})
        self.assertEqual((dynamic.char("A").x, dynamic.char("A").y), (ready["A"].x, ready["A"].y))
        self.assertIsInstance(dynamic.kerning("A", "V"), int)
        # Compaction of glyphs that fill less than a page: those that move
        # take their pixels along.
        before = {c: self.box(dynamic.page(ready[c].page), ready[c]) for c in "AVé"}
        moved = dynamic.compact()
        for c in "AVé":
            now = dynamic.char(c)
            self.assertEqual(self.box(dynamic.page(now.page), now), before[c])
            self.assertEqual(c in moved, (now.page, now.x, now.y) != (ready[c].page, ready[c].x, ready[c].y))
        with tempfile.TemporaryDirectory() as folder:
            dynamic.snapshot(os.path.join(folder, "grown"))
            self.assertTrue(os.path.exists(os.path.join(folder, "grown_0.png")))
            with open(os.path.join(folder, "grown.fnt"), "rb") as f:
                self.assertIn(b"chars count=3", f.read())

    def test_a_character_without_a_glyph_fails_alone(self):
        dynamic = glyphloom.Dynamic(max_pages=1, pack=True, font_file=SANS, pixels=16)
        ready, failed = self.grow(dynamic, "a\u4e00b")
        self.assertEqual(set(ready), {"a", "b"})
        self.assertIn("U+4E00", failed["\u4e00"])

    def test_settings_that_make_no_dynamic_atlas_raise(self):
        with self.assertRaises(glyphloom.Error) as raised:
            glyphloom.Dynamic(pack=True, font_file=SANS, pack_channels=True)
        self.assertEqual(raised.exception.setting, "pack-channels")

