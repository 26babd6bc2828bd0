#pragma once
// The JSON layout that loaders of multi-channel distance field atlases read
// (as msdf-atlas-gen documents it): one atlas image, its metrics in ems, and
// each glyph's quad beside the pen (planeBounds, in ems) and its box on the
// image (atlasBounds, in pixels).
//
//   {"atlas": {"type": "msdf", "distanceRange": 4, "size": 32, "width": 256,
//              "height": 128, "yOrigin": "bottom"},
//    "name": "DejaVu Sans",
//    "metrics": {"emSize": 1, "lineHeight": 1.1875, "ascender": 0.9375,
//                "descender": -0.25},
//    "glyphs": [{"unicode": 65, "advance": 0.6875,
//                "planeBounds": {"left": ..., "bottom": ..., "right": ..., "top": ...},
//                "atlasBounds": {"left": ..., "bottom": ..., "right": ..., "top": ...}}],
//    "kerning": [{"unicode1": 65, "unicode2": 86, "advance": -0.0625}],
//    "pages": ["atlas_0.png"]}
//
// y grows upwards in both boxes, atlasBounds from the image's bottom row, as
// yOrigin "bottom" says; a blank glyph has no boxes. "pages" names the image,
// for readers that look for it, and is ignored by the rest.

#include <string>

#include "export/BMFont.h"

// EFieldError (NoPlace) for more than one page, channels packed or byte ids;
// (NotUtf8) for a name that is not UTF-8.
std::string MsdfJson(const TBMFont& font);
