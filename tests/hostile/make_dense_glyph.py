#!/usr/bin/python3
"""Writes a CFF font (fontTools) whose 'A' is one contour of 32,000 points,
a comb 19,200 units wide: FreeType draws it at 12 and 24 pixels, and at 48
draws it empty, reporting no error.

    make_dense_glyph.py FILE
"""

import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.t2CharStringPen import T2CharStringPen


def main():
    points = 32000
    builder = FontBuilder(1000, isTTF=False)
    builder.setupGlyphOrder([".notdef", "A"])
    builder.setupCharacterMap({ord("A"): "A"})
    comb = T2CharStringPen(600, None)
    comb.moveTo((0, 0))
    for i in range(1, points):
        comb.lineTo((i * 600 // 1000 + i % 7, 700 if i % 2 else 0))
    comb.closePath()
    empty = T2CharStringPen(600, None)
    builder.setupCFF("Dense", {"FullName": "Dense"},
                     {".notdef": empty.getCharString(), "A": comb.getCharString()}, {})
    builder.setupHorizontalMetrics({".notdef": (600, 0), "A": (600, 0)})
    builder.setupHorizontalHeader(ascent=800, descent=-200)
    builder.setupNameTable({"familyName": "Dense", "styleName": "Regular"})
    builder.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200)
    builder.setupPost()
    builder.save(sys.argv[1])


if __name__ == "__main__":
    main()
