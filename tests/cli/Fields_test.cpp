// --field, --range, --sdf and --preview-scale through the program itself:
// the descriptors say what the pages hold, the pages hold it in the same
// channels whatever the colour, and an atlas read back through its
// descriptor draws the glyphs as FreeType covers them.

#include <ft2build.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cmath>
#include <string>
#include <vector>

#include "CliHarness.h"
#include "DescriptorReaders.h"
#include "field/FieldDrawing.h"
#include "platform/TextEngine.h"

namespace {

using namespace cli_test;
using namespace descriptor_test;
using testing::HasSubstr;

// Runs the program on one installed font and judges what it leaves behind: exit codes, report
// lines, descriptors, page pixels and previews. Pack adds a test's own options to a common command
// line. The result is then read back from the test's temporary folder through the descriptor and
// page readers. The quality tests go full circle. CompareThroughDescriptor finds the glyph boxes
// through the JSON descriptor, draws them with DrawField and counts the pixels that stray from
// FreeType's own rendering of the same font file. That holds only while the pack and the
// comparison use the same font and pixel size.
constexpr char kDejaVu[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The extra options go after the common ones. The output lands in dir under name: pages as
// name_0.png and so on, the descriptor as name.fnt or name.json, and the preview as
// name_preview.png.
RunResult Pack(const TempDir& dir, std::vector<std::string> extra, const std::string& name,
               const std::string& chars = "AgO%", int pixels = 24) {
  std::vector<std::string> args = {
      "--pack",  "--font-file", kDejaVu, "--pixels", std::to_string(pixels),
      "--chars", chars,         "-o",    name};
  args.insert(args.end(), extra.begin(), extra.end());
  return RunCli(dir, args);
}

// Only the JSON form has its own file ending; the others share .fnt. Any form but "json" and "xml"
// is read as text, so "binary" must not be passed here.
TBMFont ReadDescriptor(const TempDir& dir, const std::string& name, const std::string& form) {
  if (form == "json") return ReadJsonForm(ReadText(dir / (name + ".json")));
  const std::string text = ReadText(dir / (name + ".fnt"));
  return form == "xml" ? ReadXmlForm(text) : ReadTextForm(text);
}

struct TFormCase {
  const char* Form;
  const char* Field;
  int Range;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TFormCase. Without it a failure would show the struct as raw bytes.
void PrintTo(const TFormCase& c, std::ostream* out) {
  *out << c.Form << "_" << c.Field;
}

// The plain tests below reuse this suite name without the fixture. That works because the
// parameterised ones are registered as Forms/FieldDescriptors, and GoogleTest wants one fixture
// class per registered suite.
class FieldDescriptors : public testing::TestWithParam<TFormCase> {};

TEST_P(FieldDescriptors, SayTheFieldsTypeAndRange) {
  const TFormCase& c = GetParam();
  TempDir dir;
  const RunResult run =
      Pack(dir, {"--field", c.Field, "--range", std::to_string(c.Range), "--fnt", c.Form}, "f");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const TBMFont f = ReadDescriptor(dir, "f", c.Form);
  EXPECT_EQ(f.FieldType, c.Field);
  EXPECT_EQ(f.DistanceRange, c.Range);
  // Half of the range lies outside the outline, and the padding must hold it, so an odd range
  // rounds up: 3 gives (3 + 1) / 2 = 2, while 4 gives 5 / 2 = 2 and 6 gives 3.
  const int reach = (c.Range + 1) / 2;
  EXPECT_EQ(f.Padding, (std::array<int, 4>{reach, reach, reach, reach}));
}

INSTANTIATE_TEST_SUITE_P(Forms, FieldDescriptors,
                         testing::Values(TFormCase{"text", "msdf", 4}, TFormCase{"xml", "mtsdf", 6},
                                         TFormCase{"json", "psdf", 3}, TFormCase{"text", "sdf", 8}),
                         [](const auto& info) {
                           // Test names may hold only letters, digits and underscores and must
                           // differ. The two text cases are told apart by their field.
                           return std::string(info.param.Form) + "_" + info.param.Field;
                         });

TEST(FieldDescriptors, APlainAtlasHasNone) {
  TempDir dir;
  for (const char* form : {"text", "xml", "json"}) {
    // All three runs write to the name p, text and xml even to the same p.fnt, so --force lets
    // each one replace what the last one left.
    ASSERT_EQ(Pack(dir, {"--fnt", form, "--force"}, "p").exitCode, 0);
    EXPECT_EQ(ReadDescriptor(dir, "p", form).DistanceRange, 0) << form;
  }
}

TEST(FieldDescriptors, TheReportSaysTheBinaryFormCannotTellIt) {
  TempDir dir;
  // No --range is given, so the 4 pixels in the report are the default.
  const RunResult binary = Pack(dir, {"--field", "msdf", "--fnt", "binary", "--report"}, "b");
  ASSERT_EQ(binary.exitCode, 0) << binary.err;
  EXPECT_EQ(ReportValue(binary.out, "distance fields"), "msdf, range 4 pixels");
  EXPECT_THAT(ReportValue(binary.out, "distance fields in the binary descriptor"),
              HasSubstr("no place"));
  // The default descriptor is the text form, which can state the field, so the note about the
  // binary form must not appear.
  const RunResult text = Pack(dir, {"--field", "msdf", "--report"}, "t");
  EXPECT_EQ(ReportValue(text.out, "distance fields in the binary descriptor"), "");
}

struct TLayoutCase {
  const char* Field;
  bool Grey;         // --format alpha
  // Alpha is checked against the alpha channel's flag, Color against red, green and blue alike.
  int Alpha, Color;  // the channel flags the descriptor gives
};
void PrintTo(const TLayoutCase& c, std::ostream* out) {
  *out << c.Field << (c.Grey ? "_grey" : "");
}

class FieldPages : public testing::TestWithParam<TLayoutCase> {};

// The pages are the same bytes whatever --color the preview is drawn in, and
// hold each field in the channels the descriptor names.
TEST_P(FieldPages, HoldTheFieldInTheSameChannelsWhateverTheColor) {
  const TLayoutCase& c = GetParam();
  TempDir dir;
  std::vector<std::string> extra = {"--field", c.Field, "--preview", "Ag"};
  if (c.Grey) extra.insert(extra.end(), {"--format", "alpha"});
  // The first run leaves --color out and the second adds it to the same list, so the two differ
  // only in the colour and the output name.
  ASSERT_EQ(Pack(dir, extra, "white").exitCode, 0);
  extra.insert(extra.end(), {"--color", "808080"});
  const RunResult grey = Pack(dir, extra, "grey");
  ASSERT_EQ(grey.exitCode, 0) << grey.err;
  // Whole files are compared, not decoded pixels. Nothing stored in the PNG may depend on the
  // colour or on the output name.
  EXPECT_EQ(ReadBytes(dir / "white_0.png"), ReadBytes(dir / "grey_0.png"));

  const TBMFont f = ReadTextForm(ReadText(dir / "grey.fnt"));
  EXPECT_EQ(f.AlphaChnl, c.Alpha);
  EXPECT_EQ(f.RedChnl, c.Color);
  EXPECT_EQ(f.GreenChnl, c.Color);
  EXPECT_EQ(f.BlueChnl, c.Color);
  int colorType = -1;
  const TPage page = ReadFieldPage(ReadBytes(dir / "grey_0.png"), &colorType);
  // In PNG, colour type 0 is greyscale and 6 is RGB with alpha. The loop below steps by four bytes
  // in both cases, as the reader gives RGBA for grey pages too.
  EXPECT_EQ(colorType, c.Grey ? 0 : 6);
  std::size_t differing = 0, inside = 0;
  for (std::size_t i = 0; i < page.Rgba.size(); i += 4) {
    const std::uint8_t* p = &page.Rgba[i];
    const std::string field = c.Field;
    if (field == "sdf" || field == "psdf") {
      ASSERT_TRUE(p[0] == p[1] && p[1] == p[2]) << i;
      // Opaque, so that a reader that premultiplies keeps the field.
      ASSERT_EQ(p[3], 255) << i;
    } else if (field == "msdf") {
      ASSERT_EQ(p[3], 255) << i;
    }
    // Counts the pixels whose three colour channels are not all equal; the next line counts those
    // whose red value lies in the upper half, taken as inside a glyph.
    differing += p[0] != p[1] || p[1] != p[2];
    inside += p[0] > 127;
  }
  // Three fields that differ near corners, one field otherwise.
  const std::string field = c.Field;
  // A page with one distance copied into three channels would pass the checks in the loop, so
  // fields of several channels must also show real differences.
  if (field == "msdf" || field == "mtsdf") {
    EXPECT_GT(differing, 20u);
  }
  // Keeps an empty page from passing, since a blank one would meet the equal-channel checks too.
  EXPECT_GT(inside, 100u);
}

INSTANTIATE_TEST_SUITE_P(Layouts, FieldPages,
                         testing::Values(TLayoutCase{"sdf", false, kChnlOne, kChnlGlyph},
                                         TLayoutCase{"psdf", false, kChnlOne, kChnlGlyph},
                                         TLayoutCase{"sdf", true, kChnlOne, kChnlGlyph},
                                         TLayoutCase{"msdf", false, kChnlOne, kChnlGlyph},
                                         TLayoutCase{"mtsdf", false, kChnlGlyph, kChnlGlyph}),
                         [](const auto& info) {
                           return std::string(info.param.Field) + (info.param.Grey ? "_grey" : "");
                         });

TEST(FieldOptions, SdfSpreadIsTheSameAsTheSdfFieldOfTwiceTheRange) {
  // Two folders let both runs use the name f. The descriptor names its page file, so different
  // names would make the texts differ.
  TempDir spread, range;
  ASSERT_EQ(Pack(spread, {"--sdf", "3"}, "f").exitCode, 0);
  ASSERT_EQ(Pack(range, {"--field", "sdf", "--range", "6"}, "f").exitCode, 0);
  // The spread counts one side of the outline and the range both, so a spread of 3 is a range of
  // 6.
  EXPECT_EQ(ReadBytes(spread / "f_0.png"), ReadBytes(range / "f_0.png"));
  EXPECT_EQ(ReadText(spread / "f.fnt"), ReadText(range / "f.fnt"));
  EXPECT_THAT(ReadText(spread / "f.fnt"),
              HasSubstr("distanceField fieldType=sdf distanceRange=6\n"));
}

TEST(FieldOptions, FieldsAreUnhintedUnlessHintingIsAsked) {
  TempDir dir;
  const RunResult plain = Pack(dir, {"--field", "msdf", "--report"}, "a");
  EXPECT_THAT(ReportValue(plain.out, "rendering"), HasSubstr("hinting none"));
  const RunResult hinted = Pack(dir, {"--field", "msdf", "--report", "--hinting", "light"}, "b");
  EXPECT_THAT(ReportValue(hinted.out, "rendering"), HasSubstr("hinting light"));
  // The report could name the hinting without applying it; differing pages show that the option
  // reaches the outlines.
  EXPECT_NE(ReadBytes(dir / "a_0.png"), ReadBytes(dir / "b_0.png"));
}

TEST(FieldOptions, TheFilesDoNotDependOnTheThreads) {
  TempDir dir;
  // These are 26 characters, which seven jobs cannot share evenly, so glyphs are likely to finish
  // in another order than with one job.
  const std::string chars = "AaBbCcÇçĄąĘę@#%&0123456789";
  ASSERT_EQ(Pack(dir, {"--field", "mtsdf", "--jobs", "1"}, "one", chars, 32).exitCode, 0);
  ASSERT_EQ(Pack(dir, {"--field", "mtsdf", "--jobs", "7"}, "seven", chars, 32).exitCode, 0);
  EXPECT_EQ(ReadBytes(dir / "one_0.png"), ReadBytes(dir / "seven_0.png"));
}

TEST(FieldOptions, BadOnesAreRefusedNamingTheOption) {
  TempDir dir;
  // Named is the text the error must contain. The cases cover values out of range or malformed,
  // options given without the one they depend on, and pairs that conflict: --sdf already sets both
  // field and range, and a single alpha channel cannot hold the three fields of msdf.
  struct {
    std::vector<std::string> Args;
    const char* Named;
  } const cases[] = {
      {{"--field", "bsdf"}, "--field"},
      {{"--field", "msdf", "--range", "0"}, "--range"},
      {{"--field", "msdf", "--range", "65"}, "--range"},
      {{"--range", "4"}, "--range"},
      {{"--sdf", "4", "--field", "msdf"}, "--sdf"},
      {{"--sdf", "4", "--range", "8"}, "--sdf"},
      {{"--field", "msdf", "--color", "red"}, "--color"},
      {{"--field", "msdf", "--format", "alpha"}, "--format alpha"},
      {{"--field", "mtsdf", "--format", "alpha"}, "--format alpha"},
      {{"--preview-scale", "2"}, "--preview-scale"},
      {{"--preview", "A", "--preview-scale", "0.2"}, "--preview-scale"},
      {{"--preview", "A", "--preview-scale", "17"}, "--preview-scale"},
      {{"--preview", "A", "--preview-scale", "2x"}, "--preview-scale"},
  };
  for (const auto& c : cases) {
    const RunResult run = Pack(dir, c.Args, "x");
    EXPECT_EQ(run.exitCode, 2) << c.Named;
    EXPECT_THAT(run.err, HasSubstr(c.Named)) << run.err;
    // One newline means one line of error, with no usage text after it.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
  // All the cases share this folder, so a single look at the end shows that none of the refused
  // runs wrote a file.
  EXPECT_TRUE(dir.Entries().empty());
}

TEST(PreviewScale, DrawsTheAtlasThatManyTimesLarger) {
  TempDir dir;
  // The empty string stands for a plain atlas: no --field is passed, so both kinds of preview are
  // scaled.
  for (const char* field : {"", "msdf"}) {
    std::vector<std::string> one = {"--preview", "Ag", "--force"}, four = one;
    four.insert(four.end(), {"--preview-scale", "4"});
    if (*field) {
      for (auto* args : {&one, &four}) args->insert(args->end(), {"--field", field});
    }
    ASSERT_EQ(Pack(dir, one, "one").exitCode, 0);
    ASSERT_EQ(Pack(dir, four, "four").exitCode, 0);
    const TPage small = ReadPage(ReadBytes(dir / "one_preview.png"), true);
    const TPage large = ReadPage(ReadBytes(dir / "four_preview.png"), true);
    // The margin of 4 pixels stays as it is.
    EXPECT_NEAR(large.Width - 8, 4 * (small.Width - 8), 4) << field;
    EXPECT_NEAR(large.Height - 8, 4 * (small.Height - 8), 4) << field;
    double inkSmall = 0, inkLarge = 0;
    for (std::uint8_t v : small.Coverage) inkSmall += v;
    for (std::uint8_t v : large.Coverage) inkLarge += v;
    // Four times the width and height is 16 times the area, so the summed coverage should grow by
    // 16, within 10 %.
    EXPECT_NEAR(inkLarge / inkSmall, 16, 1.6) << field;
  }
}

// Glyphs drawn from an atlas read back through its JSON descriptor, as an
// engine draws them `scale` times larger, against FreeType's coverage of the
// same unhinted outlines at that size.
struct TOff {
  // Pixels are counted at the enlarged size, over all glyphs. One that is off by more than 50 %
  // counts in Over25 as well.
  long Pixels = 0, Over25 = 0, Over50 = 0;
  std::string Worst;  // the characters with a pixel off by more than 50 %
};

// Needs a set packed with --fnt json from kDejaVu, and pixels must equal the --pixels it was
// packed with. If FreeType cannot start, the failure is recorded and the empty counts returned, so
// the caller's limits alone would not show it.
TOff CompareThroughDescriptor(const TempDir& dir, const std::string& name, int pixels, int scale) {
  const TBMFont f = ReadJsonForm(ReadText(dir / (name + ".json")));
  std::vector<TPage> pages;
  for (const std::string& file : f.Pages) pages.push_back(ReadFieldPage(ReadBytes(dir / file)));
  TFieldView view;
  EXPECT_TRUE(ParseFieldType(f.FieldType, view.Type));
  view.Range = f.DistanceRange;
  view.Channels = 4;

  FT_Library library = nullptr;
  FT_Face face = nullptr;
  TOff off;
  if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, kDejaVu, 0, &face) != 0) {
    ADD_FAILURE() << "FreeType";
    return off;
  }
  // A width of 0 tells FreeType to use the height for both.
  FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixels));
  for (const TBMChar& c : f.Chars) {
    if (c.Width == 0) continue;
    const TPage& page = pages.at(static_cast<std::size_t>(c.Page));
    // The view points into the page's own pixels, so pages must outlive it. On a page 64 wide, a
    // box at x 5, y 2 starts at byte (2 * 64 + 5) * 4 = 532.
    view.Values = page.Rgba.data() + (static_cast<std::size_t>(c.Y) * page.Width + c.X) * 4;
    view.Width = static_cast<int>(c.Width), view.Height = static_cast<int>(c.Height);
    view.Stride = page.Width;
    const std::vector<std::uint8_t> drawn = DrawField(view, scale);

    // Fields are packed unhinted by default, so the reference must be unhinted too.
    // FT_LOAD_NO_BITMAP makes sure that an outline is loaded and not an embedded bitmap.
    EXPECT_EQ(FT_Load_Char(face, c.Id, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP), 0);
    FT_Outline& outline = face->glyph->outline;
    // FreeType's matrix entries are 16.16 fixed point, so scale << 16 is scale as a whole number.
    FT_Matrix grow{scale << 16, 0, 0, scale << 16};
    // Growing comes before moving, because the shift below is already multiplied by scale, and by
    // 64 for FreeType's 26.6 units. With scale 8, an XOffset of -2 moves the outline right by 2 *
    // 8 * 64 = 1024 units, or 16 pixels.
    FT_Outline_Transform(&outline, &grow);
    // The box's bottom-left corner, from the pen on the baseline.
    FT_Outline_Translate(&outline, -c.XOffset * scale * 64,
                         -(f.Base - c.YOffset - static_cast<int>(c.Height)) * scale * 64);
    const int w = view.Width * scale, h = view.Height * scale;
    // FreeType draws onto what the buffer holds and does not clear it, so it has to start at zero.
    std::vector<unsigned char> truth(static_cast<std::size_t>(w) * h, 0);
    FT_Bitmap bitmap{};
    bitmap.rows = static_cast<unsigned>(h), bitmap.width = static_cast<unsigned>(w);
    // A positive pitch puts the top row first, the same order as in the drawn glyph.
    bitmap.pitch = w, bitmap.buffer = truth.data();
    bitmap.num_grays = 256, bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
    EXPECT_EQ(FT_Outline_Get_Bitmap(library, &outline, &bitmap), 0);
    bool worst = false;
    for (std::size_t i = 0; i < truth.size(); ++i) {
      const int d = std::abs(int{drawn[i]} - int{truth[i]});
      ++off.Pixels;
      // The limits are whole numbers: 255 / 4 is 63 and 255 / 2 is 127, so differences count from
      // 64 and from 128.
      off.Over25 += d > 255 / 4;
      off.Over50 += d > 255 / 2;
      worst = worst || d > 255 / 2;
    }
    if (worst) off.Worst += Utf8Of(static_cast<char32_t>(c.Id));
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  return off;
}

TEST(FieldQuality, MultiChannelFieldsKeepTheCornersAtEightTimesTheSize) {
  TempDir dir;
  const std::string text = "Ag@#%&MWkx";
  for (const char* field : {"msdf", "sdf"}) {
    // The field's name is also the output name, which is how the comparisons below find the two
    // sets.
    ASSERT_EQ(
        Pack(dir, {"--field", field, "--range", "4", "--fnt", "json"}, field, text, 32).exitCode,
        0);
  }
  const TOff msdf = CompareThroughDescriptor(dir, "msdf", 32, 8);
  const TOff sdf = CompareThroughDescriptor(dir, "sdf", 32, 8);
  RecordProperty("msdf_over_25", std::to_string(msdf.Over25));
  RecordProperty("sdf_over_25", std::to_string(sdf.Over25));
  RecordProperty("pixels", std::to_string(msdf.Pixels));
  // In whole numbers, so that nothing is rounded: of 1,000,000 pixels at most 500 may be off by
  // more than a quarter.
  EXPECT_LE(msdf.Over25 * 2000, msdf.Pixels);  // 0.05 %
  // The plain field must do more than twice as badly. This also fails if it has no bad pixels at
  // all, as the text would then not be testing corners.
  EXPECT_LT(msdf.Over25 * 2, sdf.Over25);
}

TEST(FieldQuality, OverlappingContoursLeaveNoHoles) {
  TempDir dir;
  std::string text = "Çç";
  // Adds the 128 characters of Latin Extended-A, many of them letters with marks whose contours
  // may overlap.
  for (char32_t c = 0x100; c <= 0x17F; ++c) text += Utf8Of(c);
  for (const char* field : {"sdf", "msdf"}) {
    ASSERT_EQ(Pack(dir, {"--field", field, "--fnt", "json"}, field, text, 48).exitCode, 0);
    // At scale 1 a hole inside a glyph shows as a pixel off by more than half, and the message
    // lists the characters that have one.
    EXPECT_EQ(CompareThroughDescriptor(dir, field, 48, 1).Worst, "") << field;
  }
}

}  // namespace
