// glyphloom-cli --pack with outlines, shadows, channel layouts and packed
// channels, each run against the plain run of the same glyphs: boxes,
// offsets and advances as the effects move them, the descriptor's channel
// codes, the pages' channels, and text laid out from packed channels against
// the plain atlas.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "CliHarness.h"
#include "DescriptorReaders.h"
#include "pack/Preview.h"
#include "platform/Bitmap.h"
#include "settings/Options.h"

namespace {

using namespace cli_test;
using namespace descriptor_test;

// The outline font paths are fixed system locations, so these tests need both fonts installed
// there. The bitmap fixture's folder comes from a macro that must expand to a string literal,
// since it is joined to the file name by literal concatenation.
constexpr char kDejaVu[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr char kDroid[] = "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf";
const std::string kTinyBdf = GLYPHLOOM_FIXTURES "/tiny.bdf";

struct TRun {
  TBMFont Font;
  std::vector<TPage> Pages;  // RGBA
  // Copies of Font.Chars keyed by Id, for lookups across two runs. A repeated Id would collapse
  // into one entry, so the size of this map counts distinct characters.
  std::map<std::uint32_t, TBMChar> Chars;
};

// A packed run in a folder of its own, its text descriptor and pages read back.
TRun RunPacked(const std::vector<std::string>& options, const std::string& form = "text") {
  // The folder lives as long as this call, so the descriptor and all its pages are read into
  // memory before returning.
  TempDir dir;
  std::vector<std::string> args{"--pack", "--fnt", form, "-o", "t"};
  args.insert(args.end(), options.begin(), options.end());
  const RunResult run = RunCli(dir, args);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  TRun r;
  // The exit code is checked with EXPECT because ASSERT cannot be used in a function that returns
  // a value. After a failed run there may be no files to read, so the caller gets an empty TRun.
  if (run.exitCode != 0) return r;
  // The JSON descriptor has its own extension, while the other three forms share t.fnt. A form
  // name that matches none of the first three is read as text.
  r.Font = form == "json"     ? ReadJsonForm(cli_test::ReadText(dir / "t.json"))
           : form == "xml"    ? ReadXmlForm(cli_test::ReadText(dir / "t.fnt"))
           : form == "binary" ? ReadBinaryForm(ReadBytes(dir / "t.fnt"))
                              : ReadTextForm(cli_test::ReadText(dir / "t.fnt"));
  for (const std::string& page : r.Font.Pages)
    r.Pages.push_back(ReadFieldPage(ReadBytes(dir / page)));
  for (const TBMChar& c : r.Font.Chars) r.Chars[c.Id] = c;
  return r;
}

// One pixel of a page, four bytes.
const std::uint8_t* Pixel(const TPage& page, std::uint32_t x, std::uint32_t y) {
  // The row is widened before multiplying so that the offset is computed in size_t. On a page 512
  // wide, pixel (3, 2) starts at byte (2 * 512 + 3) * 4 = 4108.
  return page.Rgba.data() + (static_cast<std::size_t>(y) * page.Width + x) * 4;
}

struct TOutlineCase {
  const char* Name;
  std::string File;
  int Pixels;
  const char* Chars;
};

class OutlineAgainstPlain : public testing::TestWithParam<TOutlineCase> {};

// Both runs share font, size, characters and colour and differ just in the outline options, so a
// difference between them is the outline's doing. Advances, line height and base must stay equal,
// or outlined text would be spaced differently from plain text.
TEST_P(OutlineAgainstPlain, GrowsEveryBoxByTwoOnEachSideAndDrawsTheGlyphOverIt) {
  const TOutlineCase& c = GetParam();
  const std::vector<std::string> base{"--font-file", c.File,  "--pixels", std::to_string(c.Pixels),
                                      "--chars",     c.Chars, "--color",  "FFCC00"};
  const TRun plain = RunPacked(base);
  std::vector<std::string> outlined = base;
  outlined.insert(outlined.end(), {"--outline", "2", "--outline-color", "0000FF"});
  const TRun out = RunPacked(outlined);
  // This stops the test before the loop, which looks up each plain character in the outlined run
  // with at().
  ASSERT_EQ(out.Chars.size(), plain.Chars.size());
  EXPECT_EQ(out.Font.Outline, 2);
  EXPECT_EQ(plain.Font.Outline, 0);
  EXPECT_EQ(std::tie(out.Font.LineHeight, out.Font.Base),
            std::tie(plain.Font.LineHeight, plain.Font.Base));
  int outlinePixels = 0;
  for (const auto& [id, p] : plain.Chars) {
    SCOPED_TRACE(id);
    const TBMChar& o = out.Chars.at(id);
    EXPECT_EQ(o.XAdvance, p.XAdvance);
    // Both character sets end in a space, which takes this branch; the growth checks below would
    // not hold for it.
    if (p.Width == 0) {
      EXPECT_EQ(o.Width, 0u);  // a blank glyph has no outline
      continue;
    }
    // Two pixels on each side add four to the size, and the offsets move back by two so that the
    // glyph itself stays in place. A 10 by 12 box at offset (1, 5) becomes 14 by 16 at (-1, 3).
    EXPECT_EQ(o.Width, p.Width + 4);
    EXPECT_EQ(o.Height, p.Height + 4);
    EXPECT_EQ(o.XOffset, p.XOffset - 2);
    EXPECT_EQ(o.YOffset, p.YOffset - 2);
    // Where the glyph covers a pixel wholly it is drawn in its colour over
    // the outline; the outline's colour shows around it.
    const TPage& pp = plain.Pages.at(static_cast<std::size_t>(p.Page));
    const TPage& op = out.Pages.at(static_cast<std::size_t>(o.Page));
    for (std::uint32_t y = 0; y < p.Height; ++y) {
      for (std::uint32_t x = 0; x < p.Width; ++x) {
        // A partly covered pixel mixes glyph and outline colours, so an exact colour can be
        // expected just where the plain alpha is 255.
        if (Pixel(pp, p.X + x, p.Y + y)[3] != 255) continue;
        // The added two skip the outline's left and top border, bringing the outlined box into
        // line with the plain one. The expected 255, 204, 0 is the FFCC00 given in the base
        // options.
        const std::uint8_t* q = Pixel(op, o.X + x + 2, o.Y + y + 2);
        EXPECT_EQ(std::vector<int>(q, q + 4), (std::vector<int>{255, 204, 0, 255}));
      }
    }
    for (std::uint32_t y = 0; y < o.Height; ++y) {
      for (std::uint32_t x = 0; x < o.Width; ++x) {
        const std::uint8_t* q = Pixel(op, o.X + x, o.Y + y);
        // The comparison yields 0 or 1, so this counts fully opaque pixels of the pure outline
        // colour over the whole grown box, border included.
        outlinePixels += q[0] == 0 && q[1] == 0 && q[2] == 255 && q[3] == 255;
      }
    }
  }
  // The count is summed over all glyphs. It guards against a run that grows the boxes but never
  // draws in the outline colour.
  EXPECT_GT(outlinePixels, 0);
}

// The bytes C6 92 are UTF-8 for U+0192. The space after them also ends the hex escape, which would
// otherwise take in any hex digit that followed.
INSTANTIATE_TEST_SUITE_P(Faces, OutlineAgainstPlain,
                         testing::Values(TOutlineCase{"Stroked", kDejaVu, 32, "Agj.\xC6\x92 "},
                                         TOutlineCase{"DilatedStrike", kTinyBdf, 8, "AWj "}),
                         [](const testing::TestParamInfo<TOutlineCase>& info) {
                           // The name becomes part of the test's name, so it must be unique in the
                           // suite and hold no spaces or punctuation.
                           return info.param.Name;
                         });

struct TChannelsCase {
  std::vector<std::string> Options;
  // As the layouts below show, 0 stands for the glyph, 1 for the outline, 2 for both in one
  // channel, 3 for zero and 4 for one. Alpha comes first here, unlike in the pages, where it is
  // the last byte of a pixel.
  int Alpha, Red, Green, Blue;  // the descriptor's codes
};

class ChannelFlags : public testing::TestWithParam<TChannelsCase> {};

TEST_P(ChannelFlags, SayWhatEachChannelHoldsInEveryFormAndThePagesHoldIt) {
  const TChannelsCase& c = GetParam();
  std::vector<std::string> options{"--font-file", kDejaVu, "--pixels", "24", "--chars", "Ag"};
  options.insert(options.end(), c.Options.begin(), c.Options.end());
  // The program is run again for each descriptor form, so all four writers are checked against the
  // same expected codes.
  for (const char* form : {"text", "xml", "binary", "json"}) {
    SCOPED_TRACE(form);
    const TRun run = RunPacked(options, form);
    EXPECT_EQ(std::vector<int>(
                  {run.Font.AlphaChnl, run.Font.RedChnl, run.Font.GreenChnl, run.Font.BlueChnl}),
              std::vector<int>({c.Alpha, c.Red, c.Green, c.Blue}));
    EXPECT_FALSE(run.Font.Packed);
    // Without channel packing a glyph belongs to all channels at once, whatever the layout says
    // about their contents.
    for (const TBMChar& ch : run.Font.Chars) EXPECT_EQ(ch.Chnl, kChnlAll);
    // Each channel as its code says: zero and one throughout, the outline
    // over the glyph wherever both are.
    const int codes[4] = {c.Red, c.Green, c.Blue, c.Alpha};
    for (const TPage& page : run.Pages) {
      // The step of four bytes visits one pixel at a time, margins between the glyphs included, so
      // constant channels are checked across the whole page.
      for (std::size_t i = 0; i < page.Rgba.size(); i += 4) {
        const std::uint8_t* p = page.Rgba.data() + i;
        // Minus one means that no channel carries that content, as a byte cannot be negative. The
        // comparison below therefore runs just for layouts holding both, such as
        // a=outline,r=glyph.
        int glyph = -1, outline = -1;
        for (int k = 0; k < 4; ++k) {
          if (codes[k] == kChnlZero) {
            // ASSERT ends the test at the first wrong pixel instead of reporting one failure for
            // each pixel of the page.
            ASSERT_EQ(p[k], 0) << k;
          }
          if (codes[k] == kChnlOne) {
            ASSERT_EQ(p[k], 255) << k;
          }
          if (codes[k] == kChnlGlyph) glyph = p[k];
          if (codes[k] == kChnlOutline) outline = p[k];
        }
        if (glyph >= 0 && outline >= 0) {
          // The outline channel also covers the area under the glyph, so its coverage can never be
          // the smaller of the two.
          ASSERT_GE(outline, glyph);
        }
      }
    }
  }
}

// Without --channels the codes follow the colour: in FF8000 the red FF is code 4, the blue 00 is
// code 3, and the green 80, being neither, counts as glyph. With --channels, a channel left out is
// zero, as red and green are in a=glyph+outline,b=glyph.
INSTANTIATE_TEST_SUITE_P(
    Layouts, ChannelFlags,
    testing::Values(
        TChannelsCase{{}, 0, 4, 4, 4},                     // white, coverage in alpha
        TChannelsCase{{"--color", "FF8000"}, 0, 4, 0, 3},  // orange
        TChannelsCase{{"--outline", "1"}, 1, 2, 2, 2},     // in colour over the outline
        TChannelsCase{{"--channels", "a=glyph,r=one,g=one,b=one"}, 0, 4, 4, 4},
        TChannelsCase{
            {"--outline", "2", "--channels", "a=outline,r=glyph,g=zero,b=one"}, 1, 0, 3, 4},
        TChannelsCase{{"--outline", "2", "--channels", "a=glyph+outline,b=glyph"}, 2, 3, 3, 0},
        TChannelsCase{
            {"--shadow", "1,1,1", "--channels", "a=shadow,g=glyph"}, kChnlShadow, 3, 0, 3}));

// The numbers repeat what the Shadow string says and must be kept in step with it, as the test
// computes its expectations from them. A string without a third number means a blur of 0.
struct TShadowCase {
  const char* Shadow;
  int Dx, Dy, Blur;
};

class ShadowAgainstPlain : public testing::TestWithParam<TShadowCase> {};

TEST_P(ShadowAgainstPlain, MovesTheOffsetsByWhatTheShadowAddsLeftAndAbove) {
  const TShadowCase& c = GetParam();
  const std::vector<std::string> base{"--font-file", kDejaVu, "--pixels", "24", "--chars", "AgT"};
  const TRun plain = RunPacked(base);
  std::vector<std::string> shadowed = base;
  // Glyph and shadow go to separate channels, red and alpha, so that each can be compared on its
  // own even where they overlap.
  shadowed.insert(shadowed.end(), {"--shadow", c.Shadow, "--channels", "r=glyph,a=shadow"});
  const TRun run = RunPacked(shadowed);
  // The blur reaches out on all sides and the offset shifts that reach; a side where the shadow
  // stays inside the glyph's box adds nothing. For 1,1,3 left and up are 3 - 1 = 2 and right and
  // down 1 + 3 = 4, so the box grows by 6 each way. For -3,-1 the box gains 3 on the left, 1 above
  // and nothing on the other sides.
  const int left = std::max(0, c.Blur - c.Dx), up = std::max(0, c.Blur - c.Dy);
  const int right = std::max(0, c.Dx + c.Blur), down = std::max(0, c.Dy + c.Blur);
  for (const auto& [id, p] : plain.Chars) {
    SCOPED_TRACE(id);
    const TBMChar& s = run.Chars.at(id);
    EXPECT_EQ(s.XAdvance, p.XAdvance);
    EXPECT_EQ(s.XOffset, p.XOffset - left);
    EXPECT_EQ(s.YOffset, p.YOffset - up);
    EXPECT_EQ(s.Width, p.Width + left + right);
    EXPECT_EQ(s.Height, p.Height + up + down);
    // A blurred shadow no longer repeats the glyph's pixel values, so for it the box and offsets
    // are all that is compared.
    if (c.Blur != 0) continue;
    // A sharp shadow is the glyph moved by DX, DY.
    const TPage& pp = plain.Pages.at(static_cast<std::size_t>(p.Page));
    const TPage& sp = run.Pages.at(static_cast<std::size_t>(s.Page));
    for (std::uint32_t y = 0; y < p.Height; ++y) {
      for (std::uint32_t x = 0; x < p.Width; ++x) {
        // The plain run is white with its coverage in alpha, so byte 3 is the glyph's coverage.
        const std::uint8_t glyph = Pixel(pp, p.X + x, p.Y + y)[3];
        ASSERT_EQ(Pixel(sp, s.X + x + left, s.Y + y + up)[0], glyph);
        // With no blur, left + Dx is never negative: for a Dx of -3 left is 3 and the sum 0. The
        // unsigned arithmetic thus ends at a position inside the shadowed box even when Dx or Dy
        // is below zero.
        ASSERT_EQ(Pixel(sp, s.X + x + left + c.Dx, s.Y + y + up + c.Dy)[3], glyph);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Offsets, ShadowAgainstPlain,
                         testing::Values(TShadowCase{"2,3", 2, 3, 0},
                                         TShadowCase{"-3,-1", -3, -1, 0},
                                         TShadowCase{"4,-2,0", 4, -2, 0},
                                         TShadowCase{"1,1,3", 1, 1, 3}));

// The 3,000 CJK characters from U+4E00, and a text of every tenth of them.
struct TCjk {
  std::string Chars, Text;
  // Text takes 300 of the characters and breaks after each block of 400 code points, which makes
  // lines of 40. The 3,000 end halfway through a block, so there are seven breaks and an eighth
  // line of 20.
  TCjk() {
    for (char32_t c = 0x4E00; c < 0x4E00 + 3000; ++c) {
      Chars += Utf8Of(c);
      if ((c - 0x4E00) % 10 == 0) Text += Utf8Of(c);
      if ((c - 0x4E00) % 400 == 399) Text += "\n";
    }
  }
};

// The text laid out from a run's descriptor and pages.
void LaidOut(TBitmap& bitmap, const TRun& run, const std::u32string& text) {
  const std::vector<TPenPosition> layout = LayOutText(run.Font, text);
  // The bitmap is measured from the layout itself: the furthest end of an advance gives the width,
  // and the lowest pen line gives the line count. A pen still at Y 0 counts as one line.
  int width = 0, lines = 1;
  for (const TPenPosition& at : layout) {
    EXPECT_NE(at.Char, nullptr);
    if (at.Char) width = std::max(width, at.X + at.Char->XAdvance);
    lines = std::max(lines, at.Y / run.Font.LineHeight + 1);
  }
  // The brush is set before the bitmap is sized because the caller counts everything that is not
  // opaque black as ink.
  bitmap.Canvas().Brush.Color = clBlack;
  // The 64 extra pixels are a margin of 32 on each side, matching the start position below, for
  // glyphs that reach beyond their pen box.
  bitmap.SetSize(width + 64, lines * run.Font.LineHeight + 64);
  DrawLaidOutText(bitmap, 32, 32, run.Pages, layout, 0xFF33CCFF);
}

class PackChannels : public testing::TestWithParam<std::vector<std::string>> {};

TEST_P(PackChannels, TakeAQuarterOfThePageAreaAndLayTextOutAsThePlainAtlas) {
  const TCjk cjk;
  std::vector<std::string> base{"--font-file", kDroid, "--pixels", "32", "--chars", cjk.Chars};
  base.insert(base.end(), GetParam().begin(), GetParam().end());
  const TRun plain = RunPacked(base);
  std::vector<std::string> packed = base;
  packed.push_back("--pack-channels");
  const TRun run = RunPacked(packed);
  ASSERT_EQ(run.Chars.size(), 3000u);
  EXPECT_TRUE(run.Font.Packed);
  EXPECT_FALSE(plain.Font.Packed);
  // All four codes are 0 because in a packed atlas each channel holds glyphs; which one a
  // character uses is told by its own Chnl.
  EXPECT_EQ(std::vector<int>(
                {run.Font.AlphaChnl, run.Font.RedChnl, run.Font.GreenChnl, run.Font.BlueChnl}),
            std::vector<int>({0, 0, 0, 0}));
  // The product is taken in double, so several large pages cannot overflow the integer types.
  const auto area = [](const TRun& r) {
    return static_cast<double>(r.Font.ScaleW) * r.Font.ScaleH * static_cast<double>(r.Pages.size());
  };
  // A perfect packing would give 0.25, and the rest is allowance for pages that are not filled.
  // Against four plain pages of 512 by 512, one packed page of that size passes and two do not.
  EXPECT_LE(area(run), 0.35 * area(plain));

  for (const TBMChar& c : run.Font.Chars) {
    // Each character must name a single channel, as a sum of bits would mean that its glyph is
    // spread over several.
    ASSERT_THAT(c.Chnl, testing::AnyOf(1, 2, 4, 8));
  }
  // Boxes on one page share a channel only where they are apart.
  std::vector<const TBMChar*> inked;
  for (const TBMChar& c : run.Font.Chars) {
    if (c.Width > 0) inked.push_back(&c);
  }
  // Sorting by page, channel and then top edge puts boxes that could collide next to each other,
  // which is what lets the inner loop below stop early.
  std::sort(inked.begin(), inked.end(), [](const TBMChar* a, const TBMChar* b) {
    return std::tie(a->Page, a->Chnl, a->Y) < std::tie(b->Page, b->Chnl, b->Y);
  });
  for (std::size_t i = 0; i < inked.size(); ++i) {
    const TBMChar& a = *inked[i];
    for (std::size_t j = i + 1; j < inked.size(); ++j) {
      const TBMChar& b = *inked[j];
      // As tops never decrease within a page and channel, the first box starting at or below this
      // one's bottom ends the search. With Y 10 and height 20, a box at Y 30 stops it.
      if (b.Page != a.Page || b.Chnl != a.Chnl || b.Y >= a.Y + a.Height) break;
      // Boxes that get this far share rows, so they must be apart horizontally. Touching edges are
      // allowed.
      ASSERT_TRUE(a.X + a.Width <= b.X || b.X + b.Width <= a.X) << a.Id << " and " << b.Id;
    }
  }

  const std::u32string text = DecodeUtf8(cjk.Text);
  TBitmap fromPlain, fromPacked;
  TRun coverage = plain;  // the plain pages as their alpha, as a plain atlas is drawn
  for (TPage& page : coverage.Pages) page.Rgba.clear();
  LaidOut(fromPlain, coverage, text);
  LaidOut(fromPacked, run, text);
  // The loops below read both bitmaps at the same coordinates, so the sizes have to agree first.
  ASSERT_EQ(fromPlain.Width(), fromPacked.Width());
  ASSERT_EQ(fromPlain.Height(), fromPacked.Height());
  int differ = 0, inkedPixels = 0;
  for (int y = 0; y < fromPlain.Height(); ++y) {
    for (int x = 0; x < fromPlain.Width(); ++x) {
      differ += fromPlain.ScanLine(y)[x] != fromPacked.ScanLine(y)[x];
      inkedPixels += fromPlain.ScanLine(y)[x] != 0xFF000000u;
    }
  }
  EXPECT_EQ(differ, 0);
  // Two empty bitmaps would also show no difference, so this makes sure that text was drawn at
  // all.
  EXPECT_GT(inkedPixels, 0);
}

// The 512 by 512 case forces several plain pages: one has 262,144 pixels, about 87 for each of the
// 3,000 glyphs, far too few at this size.
INSTANTIATE_TEST_SUITE_P(Pages, PackChannels,
                         testing::Values(std::vector<std::string>{},
                                         std::vector<std::string>{"--max-size", "512x512"},
                                         std::vector<std::string>{"--pot"}));

TEST(PackChannelsWithOutline, HoldTheGlyphAndOutlineInOneByte) {
  const TRun run = RunPacked({"--font-file", kDejaVu, "--pixels", "24", "--chars", "ABCDEFGH",
                              "--outline", "2", "--pack-channels"});
  EXPECT_EQ(run.Font.AlphaChnl, kChnlGlyphAndOutline);
  EXPECT_EQ(run.Font.Outline, 2);
  // Inside a glyph's box: its outline reaches at least half, beyond it
  // nothing; the box's corner lies outside the outline's round joins.
  for (const TBMChar& c : run.Font.Chars) {
    // This turns the character's channel bit into the byte offset within an RGBA pixel; what is
    // not red, green or blue is taken as alpha.
    const int byte = c.Chnl == kChnlRed     ? 0
                     : c.Chnl == kChnlGreen ? 1
                     : c.Chnl == kChnlBlue  ? 2
                                            : 3;
    const TPage& page = run.Pages.at(static_cast<std::size_t>(c.Page));
    int full = 0, half = 0;
    for (std::uint32_t y = 0; y < c.Height; ++y) {
      for (std::uint32_t x = 0; x < c.Width; ++x) {
        const int v = Pixel(page, c.X + x, c.Y + y)[byte];
        // One byte carries both shapes: 255 counts as solid glyph and 128 as solid outline. Both
        // must turn up in every character, or one of the two has been lost.
        full += v == 255;
        half += v == 128;
      }
    }
    EXPECT_GT(full, 0) << c.Id;
    EXPECT_GT(half, 0) << c.Id;
  }
}

// Thread scheduling must not show in the output, so one job is compared with seven over outline,
// blurred shadow and preview together.
TEST(Effects, TheSameBytesWhateverTheNumberOfJobs) {
  std::vector<std::map<std::string, std::vector<std::uint8_t>>> runs;
  for (const char* jobs : {"1", "7"}) {
    TempDir dir;
    const RunResult run =
        RunCli(dir, {"--pack", "--font-file", kDejaVu, "--pixels", "20", "--ranges", "32-0x17F",
                     "--outline", "1", "--shadow", "2,2,2", "--preview", "Outlined", "--jobs", jobs,
                     "-o", "fx"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Files are keyed by name, so the final comparison also fails when one run writes a file that
    // the other does not.
    std::map<std::string, std::vector<std::uint8_t>> files;
    for (const std::string& name : dir.Entries()) files[name] = ReadBytes(dir / name);
    runs.push_back(files);
  }
  EXPECT_TRUE(runs[0] == runs[1]);
}

// The field's range of 4 and the outline's 3 add up to a padding of 7 on each side. Compared with
// the same field without an outline, a box is therefore 6 wider and starts 3 further left and up.
TEST(Effects, WithADistanceFieldTheOutlineWidensItsRange) {
  const std::vector<std::string> base{"--font-file", kDejaVu, "--pixels", "24",
                                      "--chars",     "Ag",    "--sdf",    "4"};
  const TRun field = RunPacked(base, "json");
  std::vector<std::string> outlined = base;
  outlined.insert(outlined.end(), {"--outline", "3"});
  const TRun wide = RunPacked(outlined, "json");
  EXPECT_EQ(wide.Font.Outline, 3);
  EXPECT_EQ(wide.Font.Padding, (std::array<int, 4>{7, 7, 7, 7}));
  for (const auto& [id, f] : field.Chars) {
    const TBMChar& w = wide.Chars.at(id);
    EXPECT_EQ(w.Width, f.Width + 6) << id;
    EXPECT_EQ(w.XOffset, f.XOffset - 3) << id;
    EXPECT_EQ(w.YOffset, f.YOffset - 3) << id;
  }
}

TEST(Effects, ThePreviewShowsTheOutlineAndShadowInTheirColors) {
  TempDir dir;
  const RunResult run = RunCli(dir, {"--pack", "--font-file",     kDejaVu,  "--pixels",
                                     "32",     "--chars",         "Hi",     "--outline",
                                     "2",      "--outline-color", "FF0000", "--shadow",
                                     "3,3",    "--shadow-color",  "00FF00", "--background",
                                     "0000FF", "--preview",       "Hi",     "-o",
                                     "p"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const TPage preview = ReadFieldPage(ReadBytes(dir / "p_preview.png"));
  std::map<std::vector<int>, int> colors;
  for (std::size_t i = 0; i < preview.Rgba.size(); i += 4) {
    // The key is red, green and blue; alpha is left out of the comparison.
    ++colors[std::vector<int>(preview.Rgba.begin() + static_cast<std::ptrdiff_t>(i),
                              preview.Rgba.begin() + static_cast<std::ptrdiff_t>(i) + 3)];
  }
  // These are the glyph in its default white, the outline, the shadow and the background. Edges
  // blend into other colours, so just exact matches count, and a colour that never occurs is
  // inserted as 0 and fails the check.
  for (const std::vector<int>& color :
       {std::vector<int>{255, 255, 255}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}}) {
    EXPECT_GT(colors[color], 10) << color[0] << "," << color[1] << "," << color[2];
  }
}

struct TRefusal {
  std::vector<std::string> Args;
  std::string Says;
};

class EffectsRefuse : public testing::TestWithParam<TRefusal> {};

// The base command is complete without the case's arguments, so a refusal must come from what the
// case adds.
TEST_P(EffectsRefuse, WithOneLineThatSaysWhyAndWritesNothing) {
  std::vector<std::string> args{"--pack", "--font-file", kDejaVu, "--chars", "A"};
  args.insert(args.end(), GetParam().Args.begin(), GetParam().Args.end());
  ExpectRefused(TempDir(), args, 2, GetParam().Says);
}

// The numeric cases sit just outside the limits: 0 and 33 for the outline's 1 to 32, 65 for a
// shadow offset, -1 for the blur. A field of 30 with an outline of 4 reaches 34 on each side, 68
// in all, which is over 64. The bad colours fail in different ways: five digits, and eight with
// one that is not hexadecimal.
INSTANTIATE_TEST_SUITE_P(
    Options, EffectsRefuse,
    testing::Values(
        TRefusal{{"--outline", "0"}, "--outline: '0' is not an outline width"},
        TRefusal{{"--outline", "33"}, "give a whole number from 1 to 32"},
        TRefusal{{"--outline-color", "FF0000"}, "--outline-color colours the outline"},
        TRefusal{{"--shadow", "2"}, "--shadow: '2' is not a shadow"},
        TRefusal{{"--shadow", "1,2,3,4"}, "--shadow: '1,2,3,4' is not a shadow"},
        TRefusal{{"--shadow", "65,0"}, "offsets from -64 to 64"},
        TRefusal{{"--shadow", "1,1,-1"}, "a blur radius from 0 to 32"},
        TRefusal{{"--shadow", "1,1", "--shadow-color", "12345"}, "--shadow-color: '12345'"},
        TRefusal{{"--shadow", "1,1", "--shadow-color", "1234567G"}, "--shadow-color: '1234567G'"},
        TRefusal{{"--shadow-color", "000000"}, "--shadow-color colours the shadow"},
        TRefusal{{"--channels", "a=outline"}, "a channel holds the outline; give --outline"},
        TRefusal{{"--channels", "a=shadow"}, "a channel holds the shadow; give --shadow"},
        TRefusal{{"--channels", "a=glow"}, "--channels: 'glow' is not what a channel can hold"},
        TRefusal{{"--pack-channels", "--channels", "a=glyph"}, "keep one of them"},
        TRefusal{{"--pack-channels", "--shadow", "1,1"}, "no room for a shadow"},
        TRefusal{{"--format", "alpha", "--outline", "1"}, "--format alpha writes one"},
        TRefusal{{"--format", "alpha", "--pack-channels"}, "--pack-channels needs the four"},
        TRefusal{{"--sdf", "30", "--outline", "4"}, "beyond the 64 a field may span"},
        TRefusal{{"--sdf", "4", "--shadow", "1,1"}, "--shadow draws coverage"},
        TRefusal{{"--sdf", "4", "--outline", "2", "--channels", "a=outline"},
                 "fills the pages' channels with the field itself"}));

}  // namespace
