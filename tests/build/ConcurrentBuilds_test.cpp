// Builds of different settings on threads of one process give, file for
// file, the bytes each gives alone: no build reads what another sets (the
// pixel density, the render controls, the engine's caches of faces and
// fonts). `make tsan` runs this program under ThreadSanitizer as well.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "CliHarness.h"
#include "build/Pipeline.h"
#include "platform/Font.h"
#include "platform/RunTime.h"
#include "platform/TextEngine.h"
#include "settings/CommandWords.h"
#include "settings/Options.h"

namespace {

namespace fs = std::filesystem;

constexpr char kSans[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

using cli_test::TempDir;

// The settings of a command line's words, as the programs read them.
TAtlasSettings ParseOptions(const std::vector<std::string>& args) {
  TOptionReader reader;
  for (const auto& word : SplitCommandWords(OptionTable(), args)) {
    if (word.Kind != TWordKind::Option) throw std::invalid_argument("not an option: " + word.Word);
    reader.Set(*word.Option, word.Value);
  }
  return std::move(reader).Finish();
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Builds that differ in everything that used to be the process's: the
// layout, the pixel density, the hinting and the one-bit rendering, a face
// by name and one by file, fields and kerning, threads of their own.
struct TBuildCase {
  const char* Name;
  std::vector<std::string> Args;
};
const std::vector<TBuildCase> kCases = {
    {"grid",
     {"--font", "DejaVu Sans", "--size", "11", "--dpi", "96", "--charset", "ANSI", "--hinting",
      "mono", "--mono", "--png", "--fnt", "text", "--kerning"}},
    {"msdf",
     {"--pack", "--font-file", kSans, "--size", "18", "--dpi", "144", "--field", "msdf",
      "--kerning", "--ranges", "32-126", "--fnt", "binary"}},
    {"coverage",
     {"--pack", "--font", "DejaVu Serif", "--size", "10", "--dpi", "200", "--hinting", "light",
      "--gamma", "1.8", "--ranges", "32-126,0xC0-0xFF", "--kerning", "--jobs", "3"}},
    {"grid-file",
     {"--font-file", kSans, "--size", "16", "--dpi", "72", "--charset", "RUSSIAN", "--hinting",
      "none", "--fnt", "xml"}},
};

// Each build's files, by name within its folder, and how it ended.
struct TBuilt {
  TBuildOutcome Outcome = TBuildOutcome::Built;
  std::string Message;
  std::map<std::string, std::string> Files;
};

TBuilt Build(const TBuildCase& c, const std::string& folder, TFaceEngine* engine = nullptr) {
  std::vector<std::string> args = c.Args;
  args.insert(args.end(), {"--output", folder + "/" + c.Name});
  TBuildRequest request = BuildRequestOf(ParseOptions(args));
  request.Engine = engine;
  TBuildEvents quiet;
  const TBuildResult result = BuildAtlas(request, quiet);
  TBuilt built{result.Outcome, result.Message, {}};
  for (const std::string& file : result.Outputs) {
    built.Files[fs::path(file).filename().string()] = ReadFile(file);
  }
  return built;
}

void ExpectSame(const TBuilt& alone, const TBuilt& together, const char* name) {
  ASSERT_EQ(alone.Outcome, TBuildOutcome::Built) << name << ": " << alone.Message;
  ASSERT_EQ(together.Outcome, TBuildOutcome::Built) << name << ": " << together.Message;
  ASSERT_EQ(alone.Files.size(), together.Files.size()) << name;
  for (const auto& [file, bytes] : alone.Files) {
    EXPECT_FALSE(bytes.empty()) << name << ": " << file;
    const auto other = together.Files.find(file);
    ASSERT_NE(other, together.Files.end()) << name << ": " << file;
    EXPECT_TRUE(other->second == bytes)
        << name << ": " << file << " differs when built beside others";
  }
}

TEST(ConcurrentBuilds, GiveTheBytesOfEachBuildAlone) {
  TempDir dir;
  fs::create_directory(dir / "alone");
  std::vector<TBuilt> alone;
  for (const TBuildCase& c : kCases) alone.push_back(Build(c, dir / "alone"));

  // Twice, so that the second round meets the caches the first one filled.
  for (int round = 0; round < 2; ++round) {
    const std::string folder = dir / ("together" + std::to_string(round));
    fs::create_directory(folder);
    std::vector<TBuilt> together(kCases.size());
    {
      std::vector<std::jthread> threads;
      for (std::size_t i = 0; i < kCases.size(); ++i) {
        threads.emplace_back([&, i] { together[i] = Build(kCases[i], folder); });
      }
    }
    for (std::size_t i = 0; i < kCases.size(); ++i) {
      ExpectSame(alone[i], together[i], kCases[i].Name);
    }
  }
}

// The screen's pixel density is the window's: a build at another leaves it.
TEST(ConcurrentBuilds, LeaveTheScreensPixelDensity) {
  TempDir dir;
  const int screen = PixelsPerInch;
  PixelsPerInch = 120;
  for (const TBuildCase& c : kCases) {
    EXPECT_EQ(Build(c, dir / "").Outcome, TBuildOutcome::Built) << c.Name;
  }
  EXPECT_EQ(PixelsPerInch, 120);
  PixelsPerInch = screen;
}

// An engine of a test's own, passing every call on to an engine apart from
// the program's: what it is asked, and under which controls.
class TRecordingEngine final : public TFaceEngine {
 public:
  std::shared_ptr<const TRealizedFont> Realize(const TFont& font) override {
    return Realize(font, TRenderControls{});
  }
  std::shared_ptr<const TRealizedFont> Realize(const TFont& font,
                                               const TRenderControls& controls) override {
    Note(controls);
    return engine_.Realize(font, controls);
  }
  TFaceMatch Match(const TFont& font) override {
    Note(std::nullopt);
    return engine_.Match(font);
  }
  std::shared_ptr<const TRealizedFont> RealizeFile(const std::string& file, int index,
                                                   const TFont& font,
                                                   const TRenderControls& controls) override {
    Note(controls);
    return engine_.RealizeFile(file, index, font, controls);
  }
  std::unique_ptr<TOwnedFace> OpenFace(const TFont& font,
                                       const TRenderControls& controls) override {
    Note(controls);
    return engine_.OpenFace(font, controls);
  }
  std::unique_ptr<TOwnedFace> OpenFace(const std::string& file, int index, const TFont& font,
                                       const TRenderControls& controls) override {
    Note(controls);
    return engine_.OpenFace(file, index, font, controls);
  }
  std::unique_ptr<TOwnedFace> OpenFace(const TMatchedFont& match,
                                       const TRenderControls& controls) override {
    Note(controls);
    return engine_.OpenFace(match, controls);
  }
  TFaceFacts FaceFacts(const std::string& file, int index) override {
    Note(std::nullopt);
    return engine_.FaceFacts(file, index);
  }

  int Calls() {
    const std::lock_guard<std::mutex> hold(lock_);
    return calls_;
  }
  std::vector<TRenderControls> Controls() {
    const std::lock_guard<std::mutex> hold(lock_);
    return controls_;
  }

 private:
  void Note(const std::optional<TRenderControls>& controls) {
    const std::lock_guard<std::mutex> hold(lock_);
    ++calls_;
    if (controls) controls_.push_back(*controls);
  }
  TFreeTypeEngine engine_;
  std::mutex lock_;
  int calls_ = 0;
  std::vector<TRenderControls> controls_;
};

// Every face a build draws comes through the engine it is handed, under
// the controls of its request, and gives the bytes of the program's engine.
TEST(ConcurrentBuilds, DrawThroughTheEngineOfTheRequest) {
  TempDir dir;
  fs::create_directory(dir / "own");
  fs::create_directory(dir / "program");
  for (const TBuildCase& c : kCases) {
    SCOPED_TRACE(c.Name);
    TRecordingEngine engine;
    const TBuilt own = Build(c, dir / "own", &engine);
    ExpectSame(Build(c, dir / "program"), own, c.Name);
    EXPECT_GT(engine.Calls(), 0);
    const TRenderControls wanted = BuildRequestOf(ParseOptions(c.Args)).Rendering;
    const std::vector<TRenderControls> controls = engine.Controls();
    ASSERT_FALSE(controls.empty());
    for (const TRenderControls& given : controls) EXPECT_TRUE(given == wanted);
  }
}

// A stop requested through the request's token ends the build before any
// file is written.
TEST(ConcurrentBuilds, EndWhenTheRequestsTokenIsStopped) {
  TempDir dir;
  std::stop_source stop;
  stop.request_stop();
  for (const TBuildCase& c : kCases) {
    std::vector<std::string> args = c.Args;
    args.insert(args.end(), {"--output", dir / c.Name});
    TBuildRequest request = BuildRequestOf(ParseOptions(args));
    request.Cancel = stop.get_token();
    TBuildEvents quiet;
    EXPECT_EQ(BuildAtlas(request, quiet).Outcome, TBuildOutcome::Cancelled) << c.Name;
  }
  EXPECT_TRUE(fs::is_empty(dir / ""));
}

// The grid's coordinates listing takes the decimal separator of its request,
// not the window's.
TEST(ConcurrentBuilds, WriteTheListingWithTheSeparatorOfTheRequest) {
  TempDir dir;
  const char window = DecimalSeparator;
  DecimalSeparator = '?';
  for (const char separator : {'.', ','}) {
    const std::string name = dir / std::string("grid") + (separator == '.' ? "-dot" : "-comma");
    TBuildRequest request =
        BuildRequestOf(ParseOptions({"--font-file", kSans, "--charset", "ANSI", "--output", name}));
    request.DecimalSeparator = separator;
    TBuildEvents quiet;
    ASSERT_EQ(BuildAtlas(request, quiet).Outcome, TBuildOutcome::Built);
    const std::string listing = ReadFile(name + ".bmp.txt");
    EXPECT_NE(listing.find(std::string(" TX2=0") + separator), std::string::npos) << listing;
    EXPECT_EQ(listing.find('?'), std::string::npos);
  }
  DecimalSeparator = window;
}

}  // namespace
