// --fnt msdf-json: the JSON layout that msdf-atlas-gen documents, read here
// by a loader of the test's own written from that description (quads beside
// the pen in ems, y up from the baseline; boxes on the page in pixels from
// its bottom), places every glyph where the BMFont text form of the same
// atlas places it, on the screen and on the page.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "CliHarness.h"
#include "DescriptorReaders.h"

namespace {

using namespace cli_test;
using namespace descriptor_test;
using ::testing::HasSubstr;

constexpr char kDejaVu[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A glyph as a loader of the layout draws it at pen (0, baseline 0), in
// pixels with y down, and the part of the page it takes, rows from the top.
struct TPlaced {
  double Left = 0, Top = 0, Right = 0, Bottom = 0;                  // on the screen
  double PageLeft = 0, PageTop = 0, PageRight = 0, PageBottom = 0;  // on the page
  double Advance = 0;
};

struct TLayout {
  double Size = 0;
  int Width = 0, Height = 0;
  std::string Type;
  double Range = 0, LineHeight = 0;
  std::map<std::uint32_t, TPlaced> Glyphs;
  std::map<std::pair<std::uint32_t, std::uint32_t>, double> Kerning;  // pixels
  std::vector<std::string> Pages;
};

double Num(const TJson& v) {
  return std::get<double>(v.V);
}

TLayout Load(const std::string& text) {
  const TJson doc = TJsonReader(text).Document();
  TLayout layout;
  const TJson& atlas = doc["atlas"];
  layout.Size = Num(atlas["size"]);
  layout.Width = atlas["width"].Int(), layout.Height = atlas["height"].Int();
  layout.Type = atlas["type"].Str();
  if (atlas.Has("distanceRange")) layout.Range = Num(atlas["distanceRange"]);
  EXPECT_EQ(atlas["yOrigin"].Str(), "bottom");
  EXPECT_EQ(Num(doc["metrics"]["emSize"]), 1);
  layout.LineHeight = Num(doc["metrics"]["lineHeight"]) * layout.Size;
  for (const TJson& g : doc["glyphs"].Items()) {
    TPlaced p;
    p.Advance = Num(g["advance"]) * layout.Size;
    if (g.Has("planeBounds")) {
      const TJson &plane = g["planeBounds"], &box = g["atlasBounds"];
      p.Left = Num(plane["left"]) * layout.Size, p.Right = Num(plane["right"]) * layout.Size;
      p.Top = -Num(plane["top"]) * layout.Size, p.Bottom = -Num(plane["bottom"]) * layout.Size;
      p.PageLeft = Num(box["left"]), p.PageRight = Num(box["right"]);
      p.PageTop = layout.Height - Num(box["top"]),
      p.PageBottom = layout.Height - Num(box["bottom"]);
    }
    layout.Glyphs[static_cast<std::uint32_t>(Num(g["unicode"]))] = p;
  }
  for (const TJson& k : doc["kerning"].Items()) {
    layout.Kerning[{static_cast<std::uint32_t>(Num(k["unicode1"])),
                    static_cast<std::uint32_t>(Num(k["unicode2"]))}] =
        Num(k["advance"]) * layout.Size;
  }
  for (const TJson& page : doc["pages"].Items()) layout.Pages.push_back(page.Str());
  return layout;
}

class MsdfJsonTest : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(MsdfJsonTest, PlacesEveryGlyphWhereTheTextFormDoes) {
  TempDir dir;
  std::vector<std::string> args = {"--pack", "--font-file", kDejaVu,    "--pixels",
                                   "20",     "--chars",     "AVWa .gj", "--kerning"};
  args.insert(args.end(), GetParam().begin(), GetParam().end());
  for (const char* form : {"text", "msdf-json"}) {
    std::vector<std::string> run = args;
    run.insert(run.end(), {"--fnt", form, "-o", form});
    const RunResult result = RunCli(dir, run);
    ASSERT_EQ(result.exitCode, 0) << result.err;
  }
  const TBMFont text = ReadTextForm(ReadText(dir / "text.fnt"));
  const TLayout layout = Load(ReadText(dir / "msdf-json.json"));
  EXPECT_EQ(layout.Pages, std::vector<std::string>{"msdf-json_0.png"});
  EXPECT_EQ(ReadBytes(dir / "msdf-json_0.png"), ReadBytes(dir / "text_0.png"));
  EXPECT_EQ(layout.Size, text.Size);
  EXPECT_EQ(std::tie(layout.Width, layout.Height), std::tie(text.ScaleW, text.ScaleH));
  EXPECT_DOUBLE_EQ(layout.LineHeight, text.LineHeight);
  EXPECT_EQ(layout.Type, text.DistanceRange > 0 ? text.FieldType : "softmask");
  EXPECT_EQ(layout.Range, text.DistanceRange);
  ASSERT_EQ(layout.Glyphs.size(), text.Chars.size());
  constexpr double kNear = 1e-9;
  for (const TBMChar& c : text.Chars) {
    SCOPED_TRACE(c.Id);
    const TPlaced& p = layout.Glyphs.at(c.Id);
    EXPECT_NEAR(p.Advance, c.XAdvance, kNear);
    if (c.Width == 0) continue;
    // The text form's box: offsets from the pen and from the line top,
    // which is base above the baseline.
    EXPECT_NEAR(p.Left, c.XOffset, kNear);
    EXPECT_NEAR(p.Right, c.XOffset + static_cast<double>(c.Width), kNear);
    EXPECT_NEAR(p.Top, c.YOffset - static_cast<double>(text.Base), kNear);
    EXPECT_NEAR(p.Bottom, c.YOffset + static_cast<double>(c.Height) - text.Base, kNear);
    EXPECT_NEAR(p.PageLeft, c.X, kNear);
    EXPECT_NEAR(p.PageTop, c.Y, kNear);
    EXPECT_NEAR(p.PageRight, c.X + static_cast<double>(c.Width), kNear);
    EXPECT_NEAR(p.PageBottom, c.Y + static_cast<double>(c.Height), kNear);
  }
  ASSERT_EQ(layout.Kerning.size(), text.Kernings.size());
  EXPECT_FALSE(text.Kernings.empty());
  for (const TBMKerning& k : text.Kernings) {
    EXPECT_NEAR(layout.Kerning.at({k.First, k.Second}), k.Amount, kNear);
  }
}

INSTANTIATE_TEST_SUITE_P(Atlases, MsdfJsonTest,
                         ::testing::Values(std::vector<std::string>{},
                                           std::vector<std::string>{"--field", "msdf"},
                                           std::vector<std::string>{"--field", "mtsdf", "--range",
                                                                    "6", "--padding", "1"}));

// What the layout has no place for is refused before anything is written,
// and a set it describes is made again without --force.
TEST(MsdfJson, RefusesWhatTheLayoutCannotHoldAndIsMadeAgain) {
  TempDir dir;
  const std::vector<std::string> base = {"--pack", "--font-file", kDejaVu,    "--pixels", "24",
                                         "--fnt",  "msdf-json",   "--ranges", "32-126"};
  for (const std::vector<std::string>& more : {std::vector<std::string>{"--max-size", "64x64"},
                                               std::vector<std::string>{"--pack-channels"}}) {
    std::vector<std::string> args = base;
    args.insert(args.end(), more.begin(), more.end());
    args.insert(args.end(), {"-o", "r"});
    const RunResult run = RunCli(dir, args);
    EXPECT_EQ(run.exitCode, 2) << more.front();
    EXPECT_THAT(run.err, HasSubstr("--fnt msdf-json: the msdf-json layout has one atlas image"));
    EXPECT_TRUE(dir.Entries().empty());
  }
  std::vector<std::string> args = base;
  args.insert(args.end(), {"-o", "again"});
  ASSERT_EQ(RunCli(dir, args).exitCode, 0);
  const RunResult again = RunCli(dir, args);
  EXPECT_EQ(again.exitCode, 0) << again.err;
}

}  // namespace
