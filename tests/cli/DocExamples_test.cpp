// The examples of the README and docs/, run exactly as printed, one document
// at a time in an empty folder, in the order a reader meets them: each
// glyphloom-cli command of a ```sh block, a ```toml block as glyphloom.toml
// (built with `glyphloom-cli build` when the page shows no build of its
// own), a ```make block as the Makefile that make builds (twice: the second
// time it is up to date), and a ```cmake block as a project's CMakeLists.txt,
// configured and built with Ninja.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "CliHarness.h"

namespace {

using namespace cli_test;

struct TBlock {
  std::string Language, Text;
};

std::vector<TBlock> BlocksOf(const std::string& page) {
  std::vector<TBlock> blocks;
  const std::regex fence("```(\\w*)\\n([\\s\\S]*?)```");
  for (auto it = std::sregex_iterator(page.begin(), page.end(), fence);
       it != std::sregex_iterator(); ++it) {
    blocks.push_back({(*it)[1].str(), (*it)[2].str()});
  }
  return blocks;
}

// The commands of a shell block that run glyphloom-cli, each with its
// continuation lines, as printed.
std::vector<std::string> CliCommands(const std::string& block) {
  std::vector<std::string> commands;
  std::string command;
  std::istringstream in(block);
  for (std::string line; std::getline(in, line);) {
    if (command.empty() && !line.starts_with("glyphloom-cli ")) continue;
    command += line + "\n";
    if (!line.ends_with("\\")) {
      commands.push_back(command);
      command.clear();
    }
  }
  return commands;
}

struct DocCase {
  const char* page;
  std::vector<std::string> made;  // files there afterwards, in the folder or the CMake build's
};

void PrintTo(const DocCase& c, std::ostream* os) {
  *os << c.page;
}

class DocExamplesTest : public ::testing::TestWithParam<DocCase> {};

TEST_P(DocExamplesTest, RunAsPrintedInAnEmptyFolder) {
  const std::string page = ReadText(std::string(GLYPHLOOM_SOURCE "/") + GetParam().page);
  ASSERT_FALSE(page.empty());
  const std::vector<TBlock> blocks = BlocksOf(page);
  TempDir dir;
  const std::string bin = fs::path(GLYPHLOOM_CLI).parent_path().string();
  const std::vector<std::string> env = {"PATH=" + bin + ":/usr/bin:/bin"};
  const auto run = [&](const std::string& command) {
    SCOPED_TRACE(command);
    const RunResult result = RunProgram(dir, "/bin/sh", {"-c", command}, env);
    EXPECT_EQ(result.exitCode, 0) << result.err << result.out;
  };
  const bool showsBuild =
      page.find("glyphloom-cli build") != std::string::npos &&
      std::any_of(blocks.begin(), blocks.end(), [](const TBlock& b) {
        return b.Language == "sh" && b.Text.find("glyphloom-cli build") != std::string::npos;
      });
  for (const TBlock& block : blocks) {
    if (block.Language == "sh") {
      for (const std::string& command : CliCommands(block.Text)) run(command);
    } else if (block.Language == "toml") {
      WriteText(dir / "glyphloom.toml", block.Text);
      if (!showsBuild) run("glyphloom-cli build");
    } else if (block.Language == "make") {
      WriteText(dir / "Makefile", block.Text);
      run("make");
      run("make");
    } else if (block.Language == "cmake") {
      WriteText(dir / "CMakeLists.txt",
                "cmake_minimum_required(VERSION 3.16)\nproject(Example NONE)\n" + block.Text);
      run("cmake -G Ninja -S . -B cmake-build -DGlyphloom_DIR=" GLYPHLOOM_PACKAGE " >/dev/null");
      run("cmake --build cmake-build >/dev/null");
    }
  }
  for (const std::string& name : GetParam().made) {
    EXPECT_TRUE(fs::is_regular_file(dir / name)) << name << " was not made";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Pages, DocExamplesTest,
    ::testing::Values(
        DocCase{"README.md",
                {"assets/ui.bmp", "assets/ui.png", "assets/ui.fnt", "ui.json", "ui_0.png",
                 "assets/ui.json", "assets/ui.d", "assets/title.json", "assets/title_0.png"}},
        DocCase{"docs/build.md",
                {"assets/ui.json", "assets/title.json", "assets/atlases.stamp",
                 "cmake-build/assets/ui.json", "cmake-build/hud.fnt"}},
        DocCase{"docs/command-line.md", {"assets/ui.bmp", "cyrillic.fnt", "fixed9x15.fnt"}},
        DocCase{"docs/packed-atlas.md", {"ui.json", "cjk.fnt", "cjk_0.png", "cjk_1.png"}}),
    [](const auto& info) {
      std::string name = info.param.page;
      for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

}  // namespace
