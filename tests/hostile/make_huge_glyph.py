#!/usr/bin/python3
"""Writes huge-glyph.ttf (fontTools): a TrueType font of 16 units an em
whose 'V' spans 1166 x 5238 units, 1677 x 7533 pixels at a 23-pixel em.
A font made to cost a distance field's work in proportion to that area
before the glyph is found too large for any page.

    make_huge_glyph.py FILE
"""

import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen


def triangle(width, height):
    pen = TTGlyphPen(None)
    pen.moveTo((0, height))
    pen.lineTo((width, height))
    pen.lineTo((width // 2, 0))
    pen.closePath()
    return pen.glyph()


def main():
    builder = FontBuilder(16, isTTF=True)
    builder.setupGlyphOrder([".notdef", "V"])
    builder.setupCharacterMap({ord("V"): "V"})
    builder.setupGlyf({".notdef": TTGlyphPen(None).glyph(), "V": triangle(1166, 5238)})
    builder.setupHorizontalMetrics({".notdef": (8, 0), "V": (1166, 0)})
    builder.setupHorizontalHeader(ascent=14, descent=-2)
    builder.setupNameTable({"familyName": "Huge", "styleName": "Regular"})
    builder.setupOS2(sTypoAscender=14, sTypoDescender=-2, usWinAscent=14, usWinDescent=2)
    builder.setupPost()
    builder.save(sys.argv[1])


if __name__ == "__main__":
    main()
