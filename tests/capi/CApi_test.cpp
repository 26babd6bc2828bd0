// The C API against the command line: the same settings give the same
// pages (as a PNG reader gets them from the files) and the same descriptor
// bytes; and every misuse is an error, never a crash.

#include <gtest/gtest.h>
#include <png.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "CliHarness.h"
#include "glyphloom/glyphloom.h"

namespace {

using namespace cli_test;
namespace fs = std::filesystem;

const std::string kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::string kSerif = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";

using TPairs = std::vector<std::pair<std::string, std::string>>;

// One list of settings drives both sides: ArgsOf turns it into flags, SetAll into calls of the C
// API. Form goes to glyphloom_atlas_descriptor and has to agree with the "fnt" setting, or bytes
// of two formats would be compared.
struct TCase {
  const char* Name;
  TPairs Settings;  // manifest keys and values; "true" for a switch
  const char* Form;
  const char* Descriptor;  // the file the command line writes last
};

// Owns what the C API hands out.
struct TAtlasHandle {
  // Stays null when a build fails, so the destructor relies on glyphloom_atlas_free taking null.
  // One handle takes one build: a second result stored here would lose the first pointer.
  glyphloom_atlas* Atlas = nullptr;
  ~TAtlasHandle() { glyphloom_atlas_free(Atlas); }
};
struct TSettingsHandle {
  glyphloom_settings* Settings = glyphloom_settings_new();
  ~TSettingsHandle() { glyphloom_settings_free(Settings); }
};
struct TContextHandle {
  glyphloom_context* Context = glyphloom_context_new();
  ~TContextHandle() { glyphloom_context_free(Context); }
};
struct TErrorHandle {
  glyphloom_error* Error = nullptr;
  ~TErrorHandle() { glyphloom_error_free(Error); }
  std::string Message() const { return Error ? Error->message : ""; }
};

// Keeps the order of the settings. {"pixels", "24"} becomes "--pixels" "24", while {"png", "true"}
// becomes "--png" alone. A value spelled "true" is dropped this way, so it must belong to a
// switch.
std::vector<std::string> ArgsOf(const TPairs& settings) {
  std::vector<std::string> args;
  for (const auto& [key, value] : settings) {
    args.push_back("--" + key);
    if (value != "true") args.push_back(value);
  }
  return args;
}

// The pairs are applied in order, on top of what the settings already hold. ASSERT_EQ returns from
// this function, not from the test that called it: after a refused pair the failure is recorded
// and the caller goes on with the pairs set so far.
void SetAll(glyphloom_settings* settings, const TPairs& pairs) {
  for (const auto& [key, value] : pairs) {
    TErrorHandle error;
    ASSERT_EQ(glyphloom_settings_set(settings, key.c_str(), value.c_str(), &error.Error),
              GLYPHLOOM_OK)
        << key << " = " << value << ": " << error.Message();
  }
}

struct TDecoded {
  int Width = 0, Height = 0, Channels = 0;
  std::vector<std::uint8_t> Pixels;
};

// What a PNG reader gets: the file's own channels, a palette as RGBA.
TDecoded DecodePng(const std::vector<std::uint8_t>& bytes) {
  // libpng's simplified API wants the struct zeroed and its version set before the first call. It
  // releases its own state when either read call fails and when the read is finished, so the early
  // returns need no png_image_free.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return {};
  // The format now describes the file, so a gray PNG stays at one channel. With the colormap flag
  // gone, the finishing call writes colours instead of palette indices and can take a null
  // colormap. This has to come before the channels and the buffer size are worked out from the
  // format.
  image.format &= ~PNG_FORMAT_FLAG_COLORMAP;
  TDecoded decoded{static_cast<int>(image.width),
                   static_cast<int>(image.height),
                   static_cast<int>(PNG_IMAGE_PIXEL_CHANNELS(image.format)),
                   {}};
  decoded.Pixels.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, decoded.Pixels.data(), 0, nullptr)) return {};
  return decoded;
}

// A 32-bit image file of the grid as RGB rows, top-down.
TDecoded DecodeBmp(const std::vector<std::uint8_t>& bytes) {
  // The fields read here sit at offsets that are not multiples of 4, such as 18 and 22, so they
  // are copied out instead of read through a cast pointer. BMP stores them little-endian and the
  // copy swaps nothing, so the host has to be little-endian too.
  auto at = [&](std::size_t offset) {
    std::int32_t v;
    std::memcpy(&v, &bytes[offset], 4);
    return v;
  };
  TDecoded decoded{at(18), std::abs(at(22)), 3, {}};
  // A positive height means that the bottom row is stored first, a negative one that the top row
  // is. With 64, y = 0 reads stored row 63; with -64 it reads row 0. Height is 64 either way.
  const bool bottomUp = at(22) > 0;
  const std::size_t start = static_cast<std::size_t>(at(10));
  for (int y = 0; y < decoded.Height; ++y) {
    const int row = bottomUp ? decoded.Height - 1 - y : y;
    for (int x = 0; x < decoded.Width; ++x) {
      // At four bytes a pixel a row's length is already a multiple of 4, so BMP adds no padding
      // and the index needs none. The stored order is blue, green, red and a fourth byte, which is
      // left out.
      const std::uint8_t* p =
          &bytes[start + (static_cast<std::size_t>(row) * decoded.Width + x) * 4];
      decoded.Pixels.insert(decoded.Pixels.end(), {p[2], p[1], p[0]});
    }
  }
  return decoded;
}

// Rows start `stride` bytes apart, but only width * format bytes of a row are pixels; copying
// those alone drops any gap. `format` serves as the bytes per pixel: a width of 100 with format 3
// gives 300 bytes a row.
std::vector<std::uint8_t> PageBytes(const glyphloom_page& page) {
  std::vector<std::uint8_t> bytes;
  for (int y = 0; y < page.height; ++y) {
    const std::uint8_t* row = page.pixels + y * page.stride;
    bytes.insert(bytes.end(), row, row + static_cast<std::size_t>(page.width) * page.format);
  }
  return bytes;
}

class CApiMatchesTheCommandLine : public testing::TestWithParam<TCase> {};

TEST_P(CApiMatchesTheCommandLine, PagesAndDescriptorAreTheFilesBytes) {
  const TCase& c = GetParam();
  TempDir dir;
  const std::string output = dir / "atlas";
  std::vector<std::string> args = ArgsOf(c.Settings);
  args.insert(args.end(), {"-o", output, "-q"});
  const RunResult run = RunCli(dir, args);
  ASSERT_EQ(run.exitCode, 0) << run.err;

  TSettingsHandle settings;
  SetAll(settings.Settings, c.Settings);
  // The build gets the command line's output path although it should write nothing there:
  // page.file is looked up in that folder below, so the base names have to match.
  SetAll(settings.Settings, {{"output", output}});
  TContextHandle context;
  TAtlasHandle atlas;
  TErrorHandle error;
  ASSERT_EQ(glyphloom_build(context.Context, settings.Settings, &atlas.Atlas, &error.Error),
            GLYPHLOOM_OK)
      << error.Message();

  glyphloom_info info;
  ASSERT_EQ(glyphloom_atlas_info(atlas.Atlas, &info), GLYPHLOOM_OK);
  ASSERT_GT(info.pages, 0);
  for (int i = 0; i < info.pages; ++i) {
    glyphloom_page page;
    ASSERT_EQ(glyphloom_atlas_page(atlas.Atlas, i, &page), GLYPHLOOM_OK);
    const std::string file = dir / page.file;
    const TDecoded expected =
        file.ends_with(".bmp") ? DecodeBmp(ReadBytes(file)) : DecodePng(ReadBytes(file));
    EXPECT_EQ(page.width, expected.Width) << file;
    EXPECT_EQ(page.height, expected.Height) << file;
    EXPECT_EQ(static_cast<int>(page.format), expected.Channels) << file;
    // Compared inside EXPECT_TRUE, so that a difference prints the file's name and not two dumps
    // of pixel data.
    EXPECT_TRUE(PageBytes(page) == expected.Pixels) << file << ": the pixels differ";
  }
  const std::uint8_t* bytes = nullptr;
  std::size_t size = 0;
  // "atlas" is the base name that -o gave the command line, so the page names inside the
  // descriptor agree. The bytes are not freed here; they are compared while the atlas still lives.
  ASSERT_EQ(glyphloom_atlas_descriptor(atlas.Atlas, c.Form, "atlas", &bytes, &size, &error.Error),
            GLYPHLOOM_OK)
      << error.Message();
  EXPECT_TRUE(std::vector<std::uint8_t>(bytes, bytes + size) == ReadBytes(dir / c.Descriptor))
      << c.Descriptor << " differs";
  // Nothing was written by the build in memory: the folder holds the
  // command line's files alone.
  const auto before = dir.Entries();
  glyphloom_atlas* again = nullptr;
  ASSERT_EQ(glyphloom_build(context.Context, settings.Settings, &again, nullptr), GLYPHLOOM_OK);
  glyphloom_atlas_free(again);
  EXPECT_EQ(dir.Entries(), before);
}

TEST_P(CApiMatchesTheCommandLine, WritingGivesTheCommandLinesFiles) {
  const TCase& c = GetParam();
  // Two folders but one base name: the page names inside the descriptors are then equal, and whole
  // files can be compared byte for byte.
  TempDir cli, api;
  std::vector<std::string> args = ArgsOf(c.Settings);
  args.insert(args.end(), {"-o", cli / "atlas", "-q"});
  ASSERT_EQ(RunCli(cli, args).exitCode, 0);

  TSettingsHandle settings;
  SetAll(settings.Settings, c.Settings);
  SetAll(settings.Settings, {{"output", api / "atlas"}});
  TContextHandle context;
  TErrorHandle error;
  ASSERT_EQ(glyphloom_write(context.Context, settings.Settings, nullptr, &error.Error),
            GLYPHLOOM_OK)
      << error.Message();
  // Comparing the listings first catches a file that one side lacks or adds. After that, walking
  // the command line's names covers the C API's files too.
  ASSERT_EQ(api.Entries(), cli.Entries());
  for (const std::string& name : cli.Entries()) {
    EXPECT_TRUE(ReadBytes(api / name) == ReadBytes(cli / name)) << name << " differs";
  }
}

// Cases without "pack" take the grid layout. The descriptor file is atlas.json for json and
// atlas.fnt for the other forms. "AVWaé" sends a character beyond ASCII through both ways in. Name
// becomes the end of the test's name, so it has to be made of characters gtest allows there.
INSTANTIATE_TEST_SUITE_P(
    Layouts, CApiMatchesTheCommandLine,
    testing::Values(TCase{"Grid", {{"font-file", kSans}, {"fnt", "text"}}, "text", "atlas.fnt"},
                    TCase{"GridPng",
                          {{"font-file", kSerif}, {"png", "true"}, {"fnt", "xml"}},
                          "xml",
                          "atlas.fnt"},
                    TCase{"Plain",
                          {{"pack", "true"},
                           {"font-file", kSans},
                           {"pixels", "24"},
                           {"ranges", "32-126"},
                           {"kerning", "true"},
                           {"fnt", "text"}},
                          "text",
                          "atlas.fnt"},
                    TCase{"Msdf",
                          {{"pack", "true"},
                           {"font-file", kSerif},
                           {"pixels", "32"},
                           {"chars", "AVWaé"},
                           {"field", "msdf"},
                           {"fnt", "json"}},
                          "json",
                          "atlas.json"},
                    TCase{"SdfAlpha",
                          {{"pack", "true"},
                           {"font-file", kSans},
                           {"pixels", "20"},
                           {"chars", "Qg"},
                           {"field", "sdf"},
                           {"format", "alpha"},
                           {"fnt", "binary"}},
                          "binary",
                          "atlas.fnt"},
                    TCase{"Outline",
                          {{"pack", "true"},
                           {"font-file", kSans},
                           {"pixels", "28"},
                           {"chars", "Ok"},
                           {"outline", "2"},
                           {"color", "FF8800"},
                           {"fnt", "xml"}},
                          "xml",
                          "atlas.fnt"}),
    [](const testing::TestParamInfo<TCase>& info) { return std::string(info.param.Name); });

TEST(CApi, TheDescriptorFollowsTheNameAskedFor) {
  TSettingsHandle settings;
  SetAll(settings.Settings,
         {{"pack", "true"}, {"font-file", kSans}, {"pixels", "16"}, {"chars", "ab"}});
  TContextHandle context;
  TAtlasHandle atlas;
  ASSERT_EQ(glyphloom_build(context.Context, settings.Settings, &atlas.Atlas, nullptr),
            GLYPHLOOM_OK);
  const std::uint8_t* bytes = nullptr;
  std::size_t size = 0;
  ASSERT_EQ(glyphloom_atlas_descriptor(atlas.Atlas, "text", "ui/menu", &bytes, &size, nullptr),
            GLYPHLOOM_OK);
  const std::string text(reinterpret_cast<const char*>(bytes), size);
  EXPECT_NE(text.find("page id=0 file=\"menu_0.png\""), std::string::npos) << text;
  // Asked again, the same bytes stay where they were.
  const std::uint8_t* again = nullptr;
  ASSERT_EQ(glyphloom_atlas_descriptor(atlas.Atlas, "text", "ui/menu", &again, &size, nullptr),
            GLYPHLOOM_OK);
  EXPECT_EQ(again, bytes);
}

TEST(CApi, MisuseIsAnErrorNeverACrash) {
  TErrorHandle error;
  // Starts as something other than null, so that the check below shows a failed build clearing its
  // result and not merely leaving it alone. The test does not dereference or free it.
  glyphloom_atlas* atlas = reinterpret_cast<glyphloom_atlas*>(1);
  EXPECT_EQ(glyphloom_build(nullptr, nullptr, &atlas, &error.Error), GLYPHLOOM_INVALID_ARGUMENT);
  EXPECT_EQ(atlas, nullptr);
  ASSERT_NE(error.Error, nullptr);
  EXPECT_EQ(error.Error->code, GLYPHLOOM_INVALID_ARGUMENT);
  EXPECT_EQ(glyphloom_settings_set(nullptr, "pixels", "3", nullptr), GLYPHLOOM_INVALID_ARGUMENT);
  EXPECT_EQ(glyphloom_atlas_info(nullptr, nullptr), GLYPHLOOM_INVALID_ARGUMENT);
  glyphloom_page page;
  EXPECT_EQ(glyphloom_atlas_page(nullptr, 0, &page), GLYPHLOOM_INVALID_ARGUMENT);
  // These calls have no result to check, so getting past them is the test. The handles above
  // depend on it, since their destructors free whatever they hold, null included.
  glyphloom_settings_free(nullptr);
  glyphloom_context_free(nullptr);
  glyphloom_atlas_free(nullptr);
  glyphloom_error_free(nullptr);
  glyphloom_cancel(nullptr);
  // The macros come from the header and the functions from the linked library, so a header and a
  // library of different versions fail here.
  EXPECT_STREQ(glyphloom_version(), GLYPHLOOM_VERSION_STRING);
  EXPECT_EQ(glyphloom_version_number(), GLYPHLOOM_VERSION_NUMBER);
}

struct TBadSetting {
  const char* Key;
  const char* Value;
  const char* Says;
};

class CApiRefuses : public testing::TestWithParam<TBadSetting> {};

// The key comes back in the error just as it was passed, so "--pixels" keeps its dashes. The size
// of 12 checked at the end would differ if a refused pixels value had replaced the old one.
TEST_P(CApiRefuses, ABadSettingNamingItAndKeepsTheSettings) {
  const TBadSetting& c = GetParam();
  TSettingsHandle settings;
  SetAll(settings.Settings,
         {{"pack", "true"}, {"font-file", kSans}, {"pixels", "12"}, {"chars", "x"}});
  TErrorHandle error;
  EXPECT_EQ(glyphloom_settings_set(settings.Settings, c.Key, c.Value, &error.Error),
            GLYPHLOOM_BAD_SETTINGS);
  ASSERT_NE(error.Error, nullptr);
  EXPECT_EQ(error.Error->code, GLYPHLOOM_BAD_SETTINGS);
  EXPECT_STREQ(error.Error->setting, c.Key);
  EXPECT_NE(std::string(error.Error->message).find(c.Says), std::string::npos)
      << error.Error->message;
  // The settings are as they were: the atlas still builds at 12 pixels.
  TContextHandle context;
  TAtlasHandle atlas;
  ASSERT_EQ(glyphloom_build(context.Context, settings.Settings, &atlas.Atlas, nullptr),
            GLYPHLOOM_OK);
  glyphloom_info info;
  glyphloom_atlas_info(atlas.Atlas, &info);
  EXPECT_EQ(info.size, 12);
}

// Keys carry no dashes, which makes "--pixels" an unknown setting, though messages about a known
// key spell it with them. "huge" is not a number, while "0" is a number that pixels refuses. A
// switch takes "true" or "false", not "yes".
INSTANTIATE_TEST_SUITE_P(Values, CApiRefuses,
                         testing::Values(TBadSetting{"no-such-key", "1", "unknown setting"},
                                         TBadSetting{"--pixels", "20", "unknown setting"},
                                         TBadSetting{"pixels", "huge", "--pixels"},
                                         TBadSetting{"pixels", "0", "--pixels"},
                                         TBadSetting{"kerning", "yes", "true or false"},
                                         TBadSetting{"field", "blurry", "--field"}));

TEST(CApi, SettingsThatDoNotGoTogetherFailTheBuild) {
  // SetAll asserts that each of these pairs is accepted by itself, so the clash comes out when the
  // build sees them together. The error's setting field holds the bare key, the message the dashed
  // one.
  TSettingsHandle settings;
  // A grid setting in a packed atlas.
  SetAll(settings.Settings, {{"pack", "true"}, {"font-file", kSans}, {"frames", "true"}});
  TContextHandle context;
  TAtlasHandle atlas;
  TErrorHandle error;
  EXPECT_EQ(glyphloom_build(context.Context, settings.Settings, &atlas.Atlas, &error.Error),
            GLYPHLOOM_BAD_SETTINGS);
  EXPECT_EQ(atlas.Atlas, nullptr);
  EXPECT_NE(error.Message().find("--frames"), std::string::npos) << error.Message();
  EXPECT_STREQ(error.Error->setting, "frames");
}

TEST(CApi, ASwitchSetFalseIsLeftAtItsDefault) {
  // `on` does not mention kerning and so shows the default. `off` sets it true and then false, so
  // the later value has to win for its count to be 0 as well.
  TSettingsHandle on, off;
  SetAll(on.Settings, {{"pack", "true"}, {"font-file", kSans}, {"chars", "AV"}});
  SetAll(off.Settings,
         {{"pack", "true"}, {"font-file", kSans}, {"chars", "AV"}, {"kerning", "true"}});
  SetAll(off.Settings, {{"kerning", "false"}});
  TContextHandle context;
  TAtlasHandle a, b;
  ASSERT_EQ(glyphloom_build(context.Context, on.Settings, &a.Atlas, nullptr), GLYPHLOOM_OK);
  ASSERT_EQ(glyphloom_build(context.Context, off.Settings, &b.Atlas, nullptr), GLYPHLOOM_OK);
  glyphloom_info ia, ib;
  glyphloom_atlas_info(a.Atlas, &ia);
  glyphloom_atlas_info(b.Atlas, &ib);
  EXPECT_EQ(ia.kernings, 0u);
  EXPECT_EQ(ib.kernings, 0u);
}

TEST(CApi, AFontRemovedBetweenBuildsIsAClearError) {
  TempDir dir;
  const std::string font = dir / "face.ttf";
  fs::copy_file(kSans, font);
  TSettingsHandle settings;
  SetAll(settings.Settings, {{"pack", "true"}, {"font-file", font}, {"chars", "a"}});
  TContextHandle context;
  TAtlasHandle first;
  ASSERT_EQ(glyphloom_build(context.Context, settings.Settings, &first.Atlas, nullptr),
            GLYPHLOOM_OK);
  fs::remove(font);
  TAtlasHandle second;
  TErrorHandle error;
  // The settings hold a path that was good when it was set, so the missing file shows up at the
  // build, and is reported as a bad setting.
  EXPECT_EQ(glyphloom_build(context.Context, settings.Settings, &second.Atlas, &error.Error),
            GLYPHLOOM_BAD_SETTINGS);
  EXPECT_NE(error.Message().find("no such file"), std::string::npos) << error.Message();
  // The first atlas is still whole.
  glyphloom_info info;
  ASSERT_EQ(glyphloom_atlas_info(first.Atlas, &info), GLYPHLOOM_OK);
  EXPECT_EQ(info.chars, 1u);
}

TEST(CApi, ACancelledBuildEndsCancelledAndTheNextOneRuns) {
  TSettingsHandle settings;
  SetAll(settings.Settings,
         {{"pack", "true"}, {"font-file", kSans}, {"ranges", "32-591"}, {"field", "msdf"}});
  TContextHandle context;
  // The callback reaches this through its `user` pointer, so it has to live for as long as the
  // callback is set. The count is atomic so that it holds whichever thread the callback runs on.
  struct TSeen {
    glyphloom_context* Context;
    std::atomic<int> Calls{0};
  } seen{context.Context};
  glyphloom_context_set_progress(
      context.Context,
      [](void* user, const char* stage, size_t, size_t) {
        auto* s = static_cast<TSeen*>(user);
        ++s->Calls;
        if (std::string(stage) == "glyphs") glyphloom_cancel(s->Context);
      },
      &seen);
  TAtlasHandle atlas;
  TErrorHandle error;
  EXPECT_EQ(glyphloom_build(context.Context, settings.Settings, &atlas.Atlas, &error.Error),
            GLYPHLOOM_CANCELLED);
  EXPECT_EQ(atlas.Atlas, nullptr);
  EXPECT_GT(seen.Calls.load(), 0);
  // Without this the next build on the same context would be cancelled at its own "glyphs" stage.
  // The context is reused on purpose: a cancel must not outlast the build it stopped.
  glyphloom_context_set_progress(context.Context, nullptr, nullptr);
  TSettingsHandle small;
  SetAll(small.Settings, {{"pack", "true"}, {"font-file", kSans}, {"chars", "q"}});
  TAtlasHandle next;
  EXPECT_EQ(glyphloom_build(context.Context, small.Settings, &next.Atlas, nullptr), GLYPHLOOM_OK);
}

TEST(CApi, AManifestsAtlasesAreItsSettings) {
  TempDir dir;
  WriteText(dir / "glyphloom.toml", "[defaults]\npack = true\nfont-file = \"" + kSans +
                                        "\"\n\n[[atlas]]\noutput = \"a\"\npixels = 18\nchars = "
                                        "\"xy\"\n\n[[atlas]]\noutput = \"b\"\npixels = 30\n"
                                        "chars = \"z\"\n");
  std::size_t count = 0;
  ASSERT_EQ(glyphloom_manifest_count((dir / "glyphloom.toml").c_str(), &count, nullptr),
            GLYPHLOOM_OK);
  ASSERT_EQ(count, 2u);
  glyphloom_settings* second = nullptr;
  // Indexes start at 0, so 1 is atlas "b" with 30 pixels and the single character "z", and 2 is
  // past the end. The caller owns the settings and frees them before the atlas is read, so the
  // atlas must not depend on them.
  ASSERT_EQ(glyphloom_manifest_settings((dir / "glyphloom.toml").c_str(), 1, &second, nullptr),
            GLYPHLOOM_OK);
  TContextHandle context;
  TAtlasHandle atlas;
  ASSERT_EQ(glyphloom_build(context.Context, second, &atlas.Atlas, nullptr), GLYPHLOOM_OK);
  glyphloom_settings_free(second);
  glyphloom_info info;
  glyphloom_atlas_info(atlas.Atlas, &info);
  EXPECT_EQ(info.size, 30);
  EXPECT_EQ(info.chars, 1u);

  glyphloom_settings* none = nullptr;
  TErrorHandle error;
  EXPECT_EQ(glyphloom_manifest_settings((dir / "glyphloom.toml").c_str(), 2, &none, &error.Error),
            GLYPHLOOM_INVALID_ARGUMENT);
  EXPECT_EQ(none, nullptr);
  WriteText(dir / "bad.toml", "[[atlas]]\noutput = \"a\"\npixels = \"many\"\n");
  TErrorHandle bad;
  EXPECT_EQ(glyphloom_manifest_count((dir / "bad.toml").c_str(), &count, &bad.Error),
            GLYPHLOOM_BAD_SETTINGS);
  EXPECT_NE(bad.Message().find("bad.toml:3"), std::string::npos) << bad.Message();
  EXPECT_STREQ(bad.Error->setting, "pixels");
  EXPECT_EQ(std::string(bad.Error->file), dir / "bad.toml");
  EXPECT_EQ(bad.Error->line, 3);
}

TEST(CApi, ContextsOnSeveralThreadsGiveTheBytesOfOneAtATime) {
  const TPairs kinds[] = {
      {{"pack", "true"},
       {"font-file", kSans},
       {"pixels", "22"},
       {"ranges", "32-255"},
       {"kerning", "true"}},
      {{"pack", "true"},
       {"font-file", kSerif},
       {"pixels", "30"},
       {"chars", "Sphinx"},
       {"field", "mtsdf"}},
      {{"font-file", kSans}, {"size", "11"}},
  };
  // Calls share no state: settings, context and atlas are made inside, so it can run on several
  // threads at once. The result is the pages' bytes in order, then the json descriptor under one
  // fixed name. A failed build gives an empty vector, which the check on `alone` catches; ASSERT
  // cannot be used in a function that returns a value.
  auto describe = [](const TPairs& pairs) {
    TSettingsHandle settings;
    SetAll(settings.Settings, pairs);
    TContextHandle context;
    TAtlasHandle atlas;
    std::vector<std::uint8_t> all;
    if (glyphloom_build(context.Context, settings.Settings, &atlas.Atlas, nullptr) !=
        GLYPHLOOM_OK) {
      return all;
    }
    glyphloom_info info;
    glyphloom_atlas_info(atlas.Atlas, &info);
    for (int i = 0; i < info.pages; ++i) {
      glyphloom_page page;
      glyphloom_atlas_page(atlas.Atlas, i, &page);
      const auto bytes = PageBytes(page);
      all.insert(all.end(), bytes.begin(), bytes.end());
    }
    const std::uint8_t* bytes = nullptr;
    std::size_t size = 0;
    glyphloom_atlas_descriptor(atlas.Atlas, "json", "x", &bytes, &size, nullptr);
    all.insert(all.end(), bytes, bytes + size);
    return all;
  };
  std::vector<std::vector<std::uint8_t>> alone;
  for (const TPairs& kind : kinds) alone.push_back(describe(kind));
  // Sized before the threads start, so that each thread writes its own element and no growth moves
  // the others. Below, `i` is captured by value because the loop changes it while the threads run.
  std::vector<std::vector<std::uint8_t>> together(std::size(kinds));
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < std::size(kinds); ++i) {
    threads.emplace_back([&, i] { together[i] = describe(kinds[i]); });
  }
  for (std::thread& t : threads) t.join();
  for (std::size_t i = 0; i < std::size(kinds); ++i) {
    ASSERT_FALSE(alone[i].empty());
    EXPECT_TRUE(together[i] == alone[i]) << "kind " << i;
  }
}

}  // namespace
