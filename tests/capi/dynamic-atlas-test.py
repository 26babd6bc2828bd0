"""examples/dynamic-atlas against glyphloom-cli: the snapshot of a growing
atlas fed a text line by line holds every character of the text, each with
the box, offsets, advance and pixels of the command line's packed atlas of
the same characters."""

import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "python"))
from test_glyphloom import decode_png  # noqa: E402

EXAMPLE, CLI = sys.argv[1], sys.argv[2]
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
TEXT = "The quick brown fox\njumps over the lazy dog.\nÅngström, Æsir, œuvre: 1234567890!\n¿Qué? «Ça» — ok\n"


def read_fnt(path):
    """The chars of a text descriptor by id, and its page files."""
    chars, pages = {}, {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("char "):
                fields = {k: int(v) for k, v in re.findall(r" (\w+)=(-?\d+)(?= |$)", line.rstrip("\n"))}
                chars[fields["id"]] = fields
            elif line.startswith("page "):
                page = re.match(r'page id=(\d+) file="([^"]*)"', line)
                pages[int(page.group(1))] = page.group(2)
    return chars, pages


def box(png, c):
    width, height, channels, pixels = png
    row = width * channels
    return b"".join(
        pixels[(c["y"] + y) * row + c["x"] * channels : (c["y"] + y) * row + (c["x"] + c["width"]) * channels]
        for y in range(c["height"])
    )


with tempfile.TemporaryDirectory() as work:
    text = os.path.join(work, "text.txt")
    with open(text, "w", encoding="utf-8") as f:
        f.write(TEXT)
    subprocess.run([EXAMPLE, FONT, text, os.path.join(work, "grown")], check=True)
    subprocess.run(
        [CLI, "-q", "--pack", "--font-file", FONT, "--pixels", "32", "--chars-file", text,
         "-o", os.path.join(work, "offline")],
        check=True,
    )
    grown, grownPages = read_fnt(os.path.join(work, "grown.fnt"))
    offline, offlinePages = read_fnt(os.path.join(work, "offline.fnt"))
    wanted = {ord(c) for c in TEXT if c != "\n"}
    assert set(grown) == wanted, sorted(wanted ^ set(grown))
    assert wanted <= set(offline), sorted(wanted - set(offline))
    pngs = {}

    def page(folder, name):
        if name not in pngs:
            with open(os.path.join(work, name), "rb") as f:
                pngs[name] = decode_png(f.read())
        return pngs[name]

    for code in sorted(wanted):
        g, o = grown[code], offline[code]
        for key in ("width", "height", "xoffset", "yoffset", "xadvance"):
            assert g[key] == o[key], (chr(code), key, g[key], o[key])
        if g["width"] == 0:
            continue
        got = box(page(work, grownPages[g["page"]]), g)
        want = box(page(work, offlinePages[o["page"]]), o)
        assert got == want, f"the pixels of {chr(code)!r} differ"
    print(f"dynamic-atlas: {len(wanted)} characters match glyphloom-cli")
