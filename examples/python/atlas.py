#!/usr/bin/env python3
"""An MSDF atlas of a font file, in memory, then written beside it:
    atlas.py FONT_FILE OUTPUT    -> OUTPUT.fnt and OUTPUT_0.png ..."""
import sys

import glyphloom

if len(sys.argv) != 3:
    sys.exit("usage: atlas.py FONT_FILE OUTPUT")
try:
    atlas = glyphloom.build(pack=True, font_file=sys.argv[1], pixels=32, ranges="32-126",
                            field="msdf", kerning=True)
    for page in atlas.pages:
        print(f"{page.file}: {page.width} x {page.height}, {page.channels} channels")
    glyphloom.write(pack=True, font_file=sys.argv[1], pixels=32, ranges="32-126",
                    field="msdf", kerning=True, output=sys.argv[2])
except glyphloom.Error as e:
    sys.exit(f"atlas.py: {e} (setting: {e.setting or 'none'})")
