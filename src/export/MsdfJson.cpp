/*
 * Writes a font as one JSON string, section by section, after refusing the fonts that the layout
 * has no place for. Glyph and kerning measures are divided by the em size, while the boxes on the
 * atlas stay in pixels with y turned to grow upwards.
 */
#include "export/MsdfJson.h"

#include <charconv>

#include "platform/RunTime.h"

namespace {

// A number in its shortest form that reads back as the same double.
std::string Number(double value) {
  // A double's shortest form takes at most 24 characters, as -2.2250738585072014e-308 does, so the
  // buffer suffices and the error code is not looked at.
  char digits[32];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  return std::string(digits, end);
}

std::string Bounds(double left, double bottom, double right, double top) {
  return "{\"left\": " + Number(left) + ", \"bottom\": " + Number(bottom) +
         ", \"right\": " + Number(right) + ", \"top\": " + Number(top) + "}";
}

}  // namespace

std::string MsdfJson(const TBMFont& f) {
  const auto refuse = [](const std::string& what) {
    throw EFieldError(TFieldFault::NoPlace, "atlas",
                      "the msdf-json layout has one atlas image of four channels and Unicode "
                      "characters, and " +
                          what);
  };
  // An atlas without pages passes and gets an empty "pages" list.
  if (f.Pages.size() > 1) refuse("this atlas has " + IntToStr(f.Pages.size()) + " pages");
  if (f.Packed) refuse("this atlas packs its glyphs into single channels");
  if (!f.Unicode) refuse("this atlas's ids are bytes of a code page");
  // Pixels to ems; an em of no pixels (an empty atlas) is taken as one.
  const double em = f.Size > 0 ? f.Size : 1;
  std::string s = "{\n  \"atlas\": {\"type\": ";
  // Without a distance range the atlas holds no field: its type is "softmask" and the
  // distanceRange key is left out.
  s += JsonString(f.DistanceRange > 0 ? f.FieldType : "softmask", "field type");
  if (f.DistanceRange > 0) s += ", \"distanceRange\": " + Number(f.DistanceRange);
  s += ", \"size\": " + Number(f.Size) + ", \"width\": " + Number(f.ScaleW) +
       ", \"height\": " + Number(f.ScaleH) + ", \"yOrigin\": \"bottom\"},\n";
  s += "  \"name\": " + JsonString(f.Face, kFaceNameField) + ",\n";
  // At size 32, line height 38 and base 30 this gives 1.1875, 0.9375 and -0.25; the descender is
  // negative because it lies below the baseline.
  s += "  \"metrics\": {\"emSize\": 1, \"lineHeight\": " + Number(f.LineHeight / em) +
       ", \"ascender\": " + Number(f.Base / em) +
       ", \"descender\": " + Number(-(f.LineHeight - f.Base) / em) + "},\n";
  s += "  \"glyphs\": [";
  for (std::size_t i = 0; i < f.Chars.size(); ++i) {
    const TBMChar& c = f.Chars[i];
    // The comma goes before each entry but the first, as JSON allows none after the last.
    s += std::string(i ? "," : "") + "\n    {\"unicode\": " + Number(c.Id) +
         ", \"advance\": " + Number(c.XAdvance / em);
    if (c.Width > 0 && c.Height > 0) {
      // The box's top is yoffset below the line top, which is base above
      // the baseline.
      const double left = c.XOffset, top = f.Base - c.YOffset;
      // With base 30, yoffset 7 and height 23 the top is 23 and the bottom 0, so the glyph stands
      // on the baseline. At y 10 in an atlas 128 high, its box runs from 95 to 118.
      s += ",\n     \"planeBounds\": " +
           Bounds(left / em, (top - c.Height) / em, (left + c.Width) / em, top / em) +
           ",\n     \"atlasBounds\": " +
           Bounds(c.X, f.ScaleH - (static_cast<double>(c.Y) + c.Height), c.X + c.Width,
                  f.ScaleH - static_cast<double>(c.Y));
    }
    s += "}";
  }
  s += f.Chars.empty() ? "],\n" : "\n  ],\n";
  s += "  \"kerning\": [";
  for (std::size_t i = 0; i < f.Kernings.size(); ++i) {
    const TBMKerning& k = f.Kernings[i];
    s += std::string(i ? "," : "") + "\n    {\"unicode1\": " + Number(k.First) +
         ", \"unicode2\": " + Number(k.Second) + ", \"advance\": " + Number(k.Amount / em) + "}";
  }
  s += f.Kernings.empty() ? "],\n" : "\n  ],\n";
  s += "  \"pages\": [";
  for (std::size_t i = 0; i < f.Pages.size(); ++i) {
    s += (i ? ", " : "") + JsonString(f.Pages[i], kPageFileField);
  }
  return s + "]\n}\n";
}
