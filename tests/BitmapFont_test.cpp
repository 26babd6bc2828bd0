// A fixed-size font read from a file: a tiny BDF font of the tests' own, so
// the strike, the advances and every pixel are known.

#include <gtest/gtest.h>

#include <string>

#include "platform/Bitmap.h"
#include "platform/TextEngine.h"

namespace {

const std::string kTiny = std::string(GLYPHLOOM_FIXTURES) + "/tiny.bdf";

// Answers each font request from kTiny, passing the request along, so a canvas given this engine
// draws the glyphs whose pixels the second test spells out.
class FileEngine final : public TTextEngine {
 public:
  std::shared_ptr<const TRealizedFont> Realize(const TFont& font) override {
    return DefaultTextEngine().RealizeFile(kTiny, 0, font);
  }
};

// Gives one character per pixel and one line per row. Whole 32-bit values are compared, alpha
// included, so a blended edge shows as '?' and fails the comparison.
std::string Picture(const TBitmap& b) {
  std::string s;
  for (int y = 0; y < b.Height(); ++y) {
    for (int x = 0; x < b.Width(); ++x) {
      const std::uint32_t p = b.ScanLine(y)[x];
      s += p == 0xFFFFFFFF ? '#' : p == 0xFF000000 ? '.' : p == 0xFF0000FF ? ',' : '?';
    }
    s += '\n';
  }
  return s;
}

TEST(BitmapFont, NearestStrikeWhateverTheHeightAsked) {
  // Negative and positive heights, below, at and above 8, must give the same line height and
  // advances.
  for (int height : {-8, -6, -30, 8, 20}) {
    TFont font;
    font.Height = height;
    font.Charset = ANSI_CHARSET;
    const auto tiny = DefaultTextEngine().RealizeFile(kTiny, 0, font);
    EXPECT_EQ(tiny->LineHeight(), 8) << height;
    EXPECT_EQ(tiny->Advance('A'), 6);
    EXPECT_EQ(tiny->Advance('W'), 7);
    EXPECT_EQ(tiny->Advance('j'), 2);
    EXPECT_TRUE(tiny->HasGlyph('A'));
    EXPECT_FALSE(tiny->HasGlyph('B'));
  }
}

TEST(BitmapFont, GlyphsAreDrawnPixelForPixel) {
  FileEngine engine;
  TBitmap bitmap;
  bitmap.Canvas().SetTextEngine(engine);
  // SetSize fills new pixels with the current brush, so black has to be set first; the later blue
  // then marks just the text cells.
  bitmap.Canvas().Brush.Color = clBlack;
  bitmap.SetSize(18, 10);
  bitmap.Canvas().Brush.Color = clBlue;
  bitmap.Canvas().Font.Height = -8;
  bitmap.Canvas().Font.Charset = ANSI_CHARSET;
  bitmap.Canvas().Font.Color = clWhite;
  // The advances 6, 2 and 7 cover x 1 to 15 and the line height 8 covers y 1 to 8, which leaves a
  // black margin all round.
  bitmap.Canvas().TextOut(1, 1, "AjW");
  // A at 1, j at 7, W at 9, each cell filled blue first.
  EXPECT_EQ(Picture(bitmap),
            "..................\n"
            ".,,#,,,,##,,,,#,..\n"
            ".,#,#,,,,#,,,,#,..\n"
            ".#,,,#,,##,,,,#,..\n"
            ".#####,,##,##,#,..\n"
            ".#,,,#,,##,##,#,..\n"
            ".#,,,#,,#,#,,#,,..\n"
            ".,,,,,,,#,,,,,,,..\n"
            ".,,,,,,#,,,,,,,,..\n"
            "..................\n");
}

}  // namespace
