#!/usr/bin/python3
"""Writes a small TrueType font (fontTools) with an AAT 'kerx' table (no
subtables), whose kerning the atlas does not read.

    make_kerx_font.py FILE
"""

import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib.tables.DefaultTable import DefaultTable


def box(width, height):
    pen = TTGlyphPen(None)
    pen.moveTo((50, 0))
    pen.lineTo((50, height))
    pen.lineTo((width, height))
    pen.lineTo((width, 0))
    pen.closePath()
    return pen.glyph()


def main():
    builder = FontBuilder(1000, isTTF=True)
    builder.setupGlyphOrder([".notdef", "A", "V"])
    builder.setupCharacterMap({ord("A"): "A", ord("V"): "V"})
    builder.setupGlyf({".notdef": TTGlyphPen(None).glyph(), "A": box(550, 700),
                       "V": box(500, 700)})
    builder.setupHorizontalMetrics({".notdef": (600, 0), "A": (600, 50), "V": (600, 50)})
    builder.setupHorizontalHeader(ascent=800, descent=-200)
    builder.setupNameTable({"familyName": "Kerx", "styleName": "Regular"})
    builder.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200)
    builder.setupPost()
    kerx = DefaultTable("kerx")
    kerx.data = bytes([0, 2, 0, 0, 0, 0, 0, 0])  # version 2, no subtables
    builder.font["kerx"] = kerx
    builder.save(sys.argv[1])


if __name__ == "__main__":
    main()
