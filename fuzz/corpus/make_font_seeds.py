#!/usr/bin/python3
"""Writes the seeds of fuzz_font into the folder given (fontTools): small
TrueType fonts with GPOS kerning, a legacy kern table and composite glyphs,
and the BDF fixture of the tests. Each seed is one byte (the fuzzer's choice
of size and field) and then the font.

    make_font_seeds.py FOLDER
"""

import io
import os
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import newTable
from fontTools.ttLib.tables._k_e_r_n import KernTable_format_0

NAMES = [".notdef", "A", "V", "g", "o", "W"]


def shape(points):
    pen = TTGlyphPen(None)
    pen.moveTo(points[0])
    for p in points[1:-1]:
        pen.lineTo(p)
    pen.qCurveTo(points[-1], points[0])
    pen.closePath()
    return pen.glyph()


def font(kern_table):
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(NAMES)
    fb.setupCharacterMap({ord(n): n for n in NAMES[1:]})
    glyphs = {
        ".notdef": shape([(50, 0), (50, 700), (450, 700), (450, 0)]),
        "A": shape([(0, 0), (300, 700), (600, 0), (300, 200)]),
        "V": shape([(0, 700), (300, 0), (600, 700), (300, 500)]),
        "g": shape([(50, -200), (50, 500), (500, 500), (500, -200)]),
        "o": shape([(50, 0), (50, 500), (500, 500), (250, -50)]),
        "W": shape([(0, 700), (200, 0), (800, 700), (400, 300)]),
    }
    fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics({n: (650, 0) for n in NAMES})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "Seed", "styleName": "Regular"})
    fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200)
    fb.setupPost()
    if kern_table:
        kern = newTable("kern")
        kern.version = 0
        sub = KernTable_format_0()
        sub.version, sub.format, sub.coverage, sub.apple, sub.tupleIndex = 0, 0, 1, False, 0
        sub.kernTable = {("A", "V"): -80, ("V", "o"): -40, ("W", "o"): -30}
        kern.kernTables = [sub]
        fb.font["kern"] = kern
    else:
        fb.addOpenTypeFeatures(
            "languagesystem DFLT dflt; languagesystem latn dflt;"
            "feature kern { pos A V -80; pos [V W] o -40; } kern;")
    data = io.BytesIO()
    fb.save(data)
    return data.getvalue()


if __name__ == "__main__":
    out = sys.argv[1]
    seeds = {"gpos-kern": (0x0C, font(False)), "kern-table": (0x93, font(True))}
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "..", "..", "tests", "fixtures", "tiny.bdf"), "rb") as f:
        seeds["tiny-bdf"] = (0x84, f.read())
    for name, (choice, data) in seeds.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(bytes([choice]) + data)
