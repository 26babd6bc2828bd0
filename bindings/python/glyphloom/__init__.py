"""Texture atlases of fonts, built in this process by libglyphloom.

    import glyphloom
    atlas = glyphloom.build(pack=True, font_file="DejaVuSans.ttf", pixels=32,
                            ranges="32-126", field="msdf")
    page = atlas.pages[0]            # .width, .height, .channels, .data (bytes)
    fnt = atlas.descriptor("text", name="ui")   # bytes, as glyphloom-cli writes ui.fnt

    grown = glyphloom.Dynamic(max_pages=4, pack=True, font_file="DejaVuSans.ttf", pixels=32)
    grown.request("Hello")           # any thread; drawn on workers
    poll = grown.poll()              # .ready {char: Char}, .evicted, .failed, .dirty

Keywords are the manifest's keys with "_" for "-": True or False for a
switch, an int for a number, a str for a text or path, a list for a key that
repeats (ranges, chars, fallback). A setting that will not do raises
glyphloom.Error, whose .setting names its key.
"""

import ctypes
import ctypes.util
import os

__all__ = ["Error", "Atlas", "Page", "Dynamic", "Char", "Dirty", "Poll", "build", "write", "version"]

_STATUS = {
    1: "invalid argument",
    2: "bad settings",
    3: "cannot draw",
    4: "cannot write",
    5: "output exists",
    6: "strict refused",
    7: "cancelled",
    8: "out of memory",
}


class _Error(ctypes.Structure):
    _fields_ = [
        ("code", ctypes.c_int),
        ("setting", ctypes.c_char_p),
        ("file", ctypes.c_char_p),
        ("line", ctypes.c_int),
        ("column", ctypes.c_int),
        ("message", ctypes.c_char_p),
    ]


class _Page(ctypes.Structure):
    _fields_ = [
        ("width", ctypes.c_int),
        ("height", ctypes.c_int),
        ("format", ctypes.c_int),
        ("stride", ctypes.c_size_t),
        ("pixels", ctypes.POINTER(ctypes.c_uint8)),
        ("file", ctypes.c_char_p),
    ]


class _Info(ctypes.Structure):
    _fields_ = [
        ("face", ctypes.c_char_p),
        ("size", ctypes.c_int),
        ("bold", ctypes.c_int),
        ("italic", ctypes.c_int),
        ("line_height", ctypes.c_int),
        ("base", ctypes.c_int),
        ("scale_w", ctypes.c_int),
        ("scale_h", ctypes.c_int),
        ("pages", ctypes.c_int),
        ("packed", ctypes.c_int),
        ("alpha_chnl", ctypes.c_int),
        ("red_chnl", ctypes.c_int),
        ("green_chnl", ctypes.c_int),
        ("blue_chnl", ctypes.c_int),
        ("padding_up", ctypes.c_int),
        ("padding_right", ctypes.c_int),
        ("padding_down", ctypes.c_int),
        ("padding_left", ctypes.c_int),
        ("spacing_h", ctypes.c_int),
        ("spacing_v", ctypes.c_int),
        ("outline", ctypes.c_int),
        ("distance_range", ctypes.c_int),
        ("field_type", ctypes.c_char_p),
        ("chars", ctypes.c_size_t),
        ("kernings", ctypes.c_size_t),
        ("faces", ctypes.c_size_t),
    ]


class _Char(ctypes.Structure):
    _fields_ = [
        ("id", ctypes.c_uint32),
        ("x", ctypes.c_int),
        ("y", ctypes.c_int),
        ("width", ctypes.c_int),
        ("height", ctypes.c_int),
        ("x_offset", ctypes.c_int),
        ("y_offset", ctypes.c_int),
        ("x_advance", ctypes.c_int),
        ("page", ctypes.c_int),
        ("chnl", ctypes.c_int),
        ("face", ctypes.c_int),
    ]


class _Dirty(ctypes.Structure):
    _fields_ = [
        ("page", ctypes.c_int),
        ("x", ctypes.c_int),
        ("y", ctypes.c_int),
        ("width", ctypes.c_int),
        ("height", ctypes.c_int),
        ("stride", ctypes.c_size_t),
        ("pixels", ctypes.POINTER(ctypes.c_uint8)),
    ]


class _Failure(ctypes.Structure):
    _fields_ = [("id", ctypes.c_uint32), ("message", ctypes.c_char_p)]


class _Poll(ctypes.Structure):
    _fields_ = [
        ("ready", ctypes.POINTER(_Char)),
        ("ready_count", ctypes.c_size_t),
        ("evicted", ctypes.POINTER(ctypes.c_uint32)),
        ("evicted_count", ctypes.c_size_t),
        ("failed", ctypes.POINTER(_Failure)),
        ("failed_count", ctypes.c_size_t),
        ("dirty", ctypes.POINTER(_Dirty)),
        ("dirty_count", ctypes.c_size_t),
        ("pages", ctypes.c_int),
        ("scale_w", ctypes.c_int),
        ("scale_h", ctypes.c_int),
        ("format", ctypes.c_int),
        ("waiting", ctypes.c_size_t),
    ]


class _Quad(ctypes.Structure):
    _fields_ = [
        (name, ctypes.c_int)
        for name in (
            "page",
            "chnl",
            "src_x",
            "src_y",
            "src_width",
            "src_height",
            "dst_x",
            "dst_y",
            "dst_width",
            "dst_height",
            "face",
        )
    ] + [("glyph", ctypes.c_uint32), ("offset", ctypes.c_size_t)]


class _LayoutInfo(ctypes.Structure):
    _fields_ = [
        ("quads", ctypes.c_size_t),
        ("missing", ctypes.c_size_t),
        ("lines", ctypes.c_int),
        ("line_height", ctypes.c_int),
    ]


def _load():
    """libglyphloom: GLYPHLOOM_LIBRARY, else beside this module's install
    tree, else wherever the system's loader finds it."""
    candidates = []
    if os.environ.get("GLYPHLOOM_LIBRARY"):
        candidates.append(os.environ["GLYPHLOOM_LIBRARY"])
    here = os.path.dirname(os.path.abspath(__file__))
    try:
        from . import _paths  # written by the install: where the library went

        candidates.append(os.path.join(here, _paths.LIBRARY))
    except ImportError:
        pass
    candidates.append("libglyphloom.so.1")
    found = ctypes.util.find_library("glyphloom")
    if found:
        candidates.append(found)
    failures = []
    for candidate in candidates:
        try:
            return ctypes.CDLL(candidate)
        except OSError as e:
            failures.append(str(e))
    raise ImportError("libglyphloom.so.1 was not found: " + "; ".join(failures))


_lib = _load()
_P = ctypes.c_void_p
_ERR = ctypes.POINTER(ctypes.POINTER(_Error))


def _declare(name, restype, *argtypes):
    function = getattr(_lib, name)
    function.restype = restype
    function.argtypes = list(argtypes)
    return function


_version = _declare("glyphloom_version", ctypes.c_char_p)
_error_free = _declare("glyphloom_error_free", None, ctypes.POINTER(_Error))
_settings_new = _declare("glyphloom_settings_new", _P)
_settings_free = _declare("glyphloom_settings_free", None, _P)
_settings_set = _declare(
    "glyphloom_settings_set", ctypes.c_int, _P, ctypes.c_char_p, ctypes.c_char_p, _ERR
)
_context_new = _declare("glyphloom_context_new", _P)
_context_free = _declare("glyphloom_context_free", None, _P)
_build = _declare("glyphloom_build", ctypes.c_int, _P, _P, ctypes.POINTER(_P), _ERR)
_write = _declare("glyphloom_write", ctypes.c_int, _P, _P, ctypes.POINTER(_P), _ERR)
_atlas_free = _declare("glyphloom_atlas_free", None, _P)
_atlas_info = _declare("glyphloom_atlas_info", ctypes.c_int, _P, ctypes.POINTER(_Info))
_atlas_page = _declare(
    "glyphloom_atlas_page", ctypes.c_int, _P, ctypes.c_size_t, ctypes.POINTER(_Page)
)
_atlas_char = _declare(
    "glyphloom_atlas_char", ctypes.c_int, _P, ctypes.c_size_t, ctypes.POINTER(_Char)
)
_atlas_descriptor = _declare(
    "glyphloom_atlas_descriptor",
    ctypes.c_int,
    _P,
    ctypes.c_char_p,
    ctypes.c_char_p,
    ctypes.POINTER(ctypes.POINTER(ctypes.c_uint8)),
    ctypes.POINTER(ctypes.c_size_t),
    _ERR,
)
_dynamic_new = _declare(
    "glyphloom_dynamic_new", ctypes.c_int, _P, ctypes.c_int, ctypes.c_int, ctypes.POINTER(_P), _ERR
)
_dynamic_free = _declare("glyphloom_dynamic_free", None, _P)
_dynamic_request_utf8 = _declare(
    "glyphloom_dynamic_request_utf8", ctypes.c_int, _P, ctypes.c_char_p, ctypes.c_size_t, _ERR
)
_dynamic_frame = _declare("glyphloom_dynamic_frame", ctypes.c_int, _P)
_dynamic_poll = _declare(
    "glyphloom_dynamic_poll", ctypes.c_int, _P, ctypes.POINTER(ctypes.POINTER(_Poll))
)
_dynamic_page = _declare(
    "glyphloom_dynamic_page", ctypes.c_int, _P, ctypes.c_size_t, ctypes.POINTER(_Page)
)
_dynamic_char = _declare(
    "glyphloom_dynamic_char", ctypes.c_int, _P, ctypes.c_uint32, ctypes.POINTER(_Char)
)
_dynamic_kerning = _declare(
    "glyphloom_dynamic_kerning",
    ctypes.c_int,
    _P,
    ctypes.c_uint32,
    ctypes.c_uint32,
    ctypes.POINTER(ctypes.c_int),
    _ERR,
)
class _Move(ctypes.Structure):
    _fields_ = [
        ("id", ctypes.c_uint32),
        ("from_page", ctypes.c_int),
        ("from_x", ctypes.c_int),
        ("from_y", ctypes.c_int),
        ("page", ctypes.c_int),
        ("x", ctypes.c_int),
        ("y", ctypes.c_int),
    ]


_dynamic_compact = _declare(
    "glyphloom_dynamic_compact",
    ctypes.c_int,
    _P,
    ctypes.POINTER(ctypes.POINTER(_Move)),
    ctypes.POINTER(ctypes.c_size_t),
)
_dynamic_snapshot = _declare("glyphloom_dynamic_snapshot", ctypes.c_int, _P, ctypes.c_char_p, _ERR)
_dynamic_warm_start = _declare("glyphloom_dynamic_warm_start", ctypes.c_int, _P, _P, _ERR)

_layout = _declare(
    "glyphloom_layout",
    ctypes.c_int,
    _P,
    ctypes.c_char_p,
    ctypes.c_size_t,
    ctypes.c_int,
    ctypes.POINTER(_P),
    _ERR,
)
_text_layout_free = _declare("glyphloom_text_layout_free", None, _P)
_text_layout_info = _declare(
    "glyphloom_text_layout_info", ctypes.c_int, _P, ctypes.POINTER(_LayoutInfo)
)
_text_layout_quad = _declare(
    "glyphloom_text_layout_quad", ctypes.c_int, _P, ctypes.c_size_t, ctypes.POINTER(_Quad)
)
_text_layout_missing = _declare(
    "glyphloom_text_layout_missing",
    ctypes.c_int,
    _P,
    ctypes.c_size_t,
    ctypes.POINTER(ctypes.c_size_t),
)


class Error(Exception):
    """A build or a setting that failed: .code (a status name), .setting
    (the manifest key at fault, "" for none) and the message."""

    def __init__(self, code, message, setting="", file="", line=0):
        super().__init__(message)
        self.code = code
        self.message = message
        self.setting = setting
        self.file = file
        self.line = line


def _raise(status, error):
    if error:
        e = error.contents
        raised = Error(
            _STATUS.get(status, str(status)),
            e.message.decode("utf-8", "replace"),
            e.setting.decode("utf-8", "replace"),
            e.file.decode("utf-8", "replace"),
            e.line,
        )
        _error_free(error)
    else:
        raised = Error(_STATUS.get(status, str(status)), _STATUS.get(status, "failed"))
    raise raised


def _text(value):
    if value is True:
        return "true"
    if value is False:
        return "false"
    return str(value)


class Page:
    """A page as a PNG reader gets it from the page file: `channels` 1
    (grey), 3 (RGB) or 4 (RGBA, straight alpha), rows top-down in `data`."""

    def __init__(self, width, height, channels, data, file):
        self.width = width
        self.height = height
        self.channels = channels
        self.data = data
        self.file = file

    @property
    def array(self):
        """The pixels as a NumPy array of height x width x channels."""
        import numpy

        return numpy.frombuffer(self.data, dtype=numpy.uint8).reshape(
            self.height, self.width, self.channels
        )


class Quad:
    """One glyph of a layout: page, src (x, y, width, height) on the page,
    dst (x, y, width, height) from the first line's top-left, face, glyph,
    and offset, its character's byte in the UTF-8 text."""

    def __init__(self, q):
        self.page = q.page
        self.chnl = q.chnl
        self.src = (q.src_x, q.src_y, q.src_width, q.src_height)
        self.dst = (q.dst_x, q.dst_y, q.dst_width, q.dst_height)
        self.face = q.face
        self.glyph = q.glyph
        self.offset = q.offset


class Layout:
    def __init__(self, quads, missing, lines, line_height):
        self.quads = quads
        self.missing = missing
        self.lines = lines
        self.line_height = line_height


class Atlas:
    """A built atlas: its pages, its chars and, through descriptor(), its
    descriptor."""

    def __init__(self, handle):
        self._handle = handle
        info = _Info()
        _atlas_info(handle, ctypes.byref(info))
        self.info = info
        self.pages = []
        for i in range(info.pages):
            page = _Page()
            _atlas_page(handle, i, ctypes.byref(page))
            size = page.stride * page.height
            data = ctypes.string_at(page.pixels, size) if size else b""
            self.pages.append(
                Page(page.width, page.height, page.format, data, page.file.decode())
            )
        self.chars = []
        for i in range(info.chars):
            c = _Char()
            _atlas_char(handle, i, ctypes.byref(c))
            self.chars.append(Char(c))

    def descriptor(self, form="text", name="atlas"):
        """The bytes of a descriptor form ("text", "xml", "binary", "json")
        as glyphloom-cli writes it for an output called `name`."""
        data = ctypes.POINTER(ctypes.c_uint8)()
        size = ctypes.c_size_t()
        error = ctypes.POINTER(_Error)()
        status = _atlas_descriptor(
            self._handle,
            form.encode(),
            name.encode(),
            ctypes.byref(data),
            ctypes.byref(size),
            ctypes.byref(error),
        )
        if status != 0:
            _raise(status, error)
        return ctypes.string_at(data, size.value)

    def layout(self, text, width=0):
        """`text` shaped over the atlas's faces and laid out: a Layout of
        quads (page, source and destination rectangles, face and glyph, the
        character's byte offset in the UTF-8 text) and the byte offsets of
        the characters whose glyph the atlas lacks."""
        data = text.encode("utf-8")
        handle = _P()
        error = ctypes.POINTER(_Error)()
        status = _layout(
            self._handle, data, len(data), width, ctypes.byref(handle), ctypes.byref(error)
        )
        if status != 0:
            _raise(status, error)
        try:
            info = _LayoutInfo()
            _text_layout_info(handle, ctypes.byref(info))
            quads = []
            for i in range(info.quads):
                quad = _Quad()
                _text_layout_quad(handle, i, ctypes.byref(quad))
                quads.append(Quad(quad))
            missing = []
            for i in range(info.missing):
                offset = ctypes.c_size_t()
                _text_layout_missing(handle, i, ctypes.byref(offset))
                missing.append(offset.value)
            return Layout(quads, missing, info.lines, info.line_height)
        finally:
            _text_layout_free(handle)

    def __del__(self):
        if getattr(self, "_handle", None):
            _atlas_free(self._handle)
            self._handle = None


def _settings(settings):
    handle = _settings_new()
    if not handle:
        raise MemoryError()
    try:
        for keyword, value in settings.items():
            key = keyword.replace("_", "-").encode()
            for one in value if isinstance(value, (list, tuple)) else [value]:
                error = ctypes.POINTER(_Error)()
                status = _settings_set(handle, key, _text(one).encode(), ctypes.byref(error))
                if status != 0:
                    _raise(status, error)
    except BaseException:
        _settings_free(handle)
        raise
    return handle


def _run(function, settings):
    handle = _settings(settings)
    context = _context_new()
    try:
        atlas = _P()
        error = ctypes.POINTER(_Error)()
        status = function(context, handle, ctypes.byref(atlas), ctypes.byref(error))
        if status != 0:
            _raise(status, error)
        return Atlas(atlas)
    finally:
        _context_free(context)
        _settings_free(handle)


def build(**settings):
    """Builds an atlas in memory; no file is written."""
    return _run(_build, settings)


def write(**settings):
    """Builds an atlas and writes its files as glyphloom-cli does, as one
    set (the old files stay whole when it fails)."""
    return _run(_write, settings)


class Char:
    """A glyph's box on its page and where it is drawn from the pen."""

    _names = ("id", "x", "y", "width", "height", "x_offset", "y_offset", "x_advance", "page", "face")

    def __init__(self, c):
        for name in self._names:
            setattr(self, name, getattr(c, name))

    def __repr__(self):
        return "Char(" + ", ".join(f"{n}={getattr(self, n)}" for n in self._names) + ")"


class Dirty:
    """A changed rectangle of a page, its pixels (rows of width x channels
    bytes) copied out for an upload."""

    def __init__(self, d, channels):
        self.page, self.x, self.y = d.page, d.x, d.y
        self.width, self.height = d.width, d.height
        row = d.width * channels
        self.data = b"".join(
            ctypes.string_at(ctypes.addressof(d.pixels.contents) + r * d.stride, row)
            for r in range(d.height)
        )


class Poll:
    """What changed since the last poll: .ready {character: Char}, .evicted
    [characters], .failed {character: message}, .dirty [Dirty], .waiting."""

    def __init__(self, p):
        channels = p.format
        self.ready = {chr(p.ready[i].id): Char(p.ready[i]) for i in range(p.ready_count)}
        self.evicted = [chr(p.evicted[i]) for i in range(p.evicted_count)]
        self.failed = {
            chr(p.failed[i].id): p.failed[i].message.decode("utf-8", "replace")
            for i in range(p.failed_count)
        }
        self.dirty = [Dirty(p.dirty[i], channels) for i in range(p.dirty_count)]
        self.pages = p.pages
        self.waiting = p.waiting


class Dynamic:
    """An atlas that grows while the program runs: request() characters from
    any thread, poll() on the render thread for what became ready, frame()
    to advance the frame counter eviction goes by. Settings as for build()."""

    def __init__(self, max_pages=4, threads=0, **settings):
        handle = _settings(settings)
        try:
            made = _P()
            error = ctypes.POINTER(_Error)()
            status = _dynamic_new(handle, max_pages, threads, ctypes.byref(made), ctypes.byref(error))
            if status != 0:
                _raise(status, error)
            self._handle = made
        finally:
            _settings_free(handle)

    def request(self, text):
        data = text.encode("utf-8")
        error = ctypes.POINTER(_Error)()
        status = _dynamic_request_utf8(self._handle, data, len(data), ctypes.byref(error))
        if status != 0:
            _raise(status, error)

    def frame(self):
        _dynamic_frame(self._handle)

    def poll(self):
        got = ctypes.POINTER(_Poll)()
        status = _dynamic_poll(self._handle, ctypes.byref(got))
        if status != 0:
            _raise(status, None)
        return Poll(got.contents)

    def char(self, character):
        """The Char of a character here, else None."""
        c = _Char()
        if _dynamic_char(self._handle, ord(character), ctypes.byref(c)) != 0:
            return None
        return Char(c)

    def page(self, index):
        """Page `index` as it is now (a copy)."""
        page = _Page()
        if _dynamic_page(self._handle, index, ctypes.byref(page)) != 0:
            raise IndexError(index)
        data = ctypes.string_at(page.pixels, page.stride * page.height)
        return Page(page.width, page.height, page.format, data, "")

    def kerning(self, first, second):
        amount = ctypes.c_int()
        error = ctypes.POINTER(_Error)()
        status = _dynamic_kerning(
            self._handle, ord(first), ord(second), ctypes.byref(amount), ctypes.byref(error)
        )
        if status != 0:
            _raise(status, error)
        return amount.value

    def compact(self):
        """Packs the glyphs onto as few pages as hold them: {character:
        ((from_page, from_x, from_y), (page, x, y))} of those that moved."""
        moves = ctypes.POINTER(_Move)()
        count = ctypes.c_size_t()
        status = _dynamic_compact(self._handle, ctypes.byref(moves), ctypes.byref(count))
        if status != 0:
            _raise(status, None)
        return {
            chr(m.id): ((m.from_page, m.from_x, m.from_y), (m.page, m.x, m.y))
            for m in (moves[i] for i in range(count.value))
        }

    def snapshot(self, output):
        """Writes the glyphs here as an offline set named after `output`."""
        error = ctypes.POINTER(_Error)()
        status = _dynamic_snapshot(self._handle, os.fspath(output).encode(), ctypes.byref(error))
        if status != 0:
            _raise(status, error)

    def warm_start(self, atlas):
        """Takes the chars of a built Atlas of the same settings where they are."""
        error = ctypes.POINTER(_Error)()
        status = _dynamic_warm_start(self._handle, atlas._handle, ctypes.byref(error))
        if status != 0:
            _raise(status, error)

    def __del__(self):
        if getattr(self, "_handle", None):
            _dynamic_free(self._handle)
            self._handle = None


def version():
    return _version().decode()
