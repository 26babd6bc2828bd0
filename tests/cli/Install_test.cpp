// What the programs carry into an installation: no library search path of
// their own, a man page entry for every option --help lists, and shell
// completions that complete in their own shells.

#include <elf.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "CliHarness.h"
#include "settings/Options.h"

namespace {

using cli_test::ReadText;
using cli_test::RunProgram;
using cli_test::TempDir;
using ::testing::Contains;
using ::testing::UnorderedElementsAreArray;

namespace fs = std::filesystem;

// The dynamic section's entries of a 64-bit ELF program; empty when the file
// is not one or has none.
std::vector<Elf64_Dyn> DynamicSection(const std::string& path) {
  const std::string file = ReadText(path);
  Elf64_Ehdr header;
  if (file.size() < sizeof header || file.compare(0, SELFMAG, ELFMAG) != 0 ||
      file[EI_CLASS] != ELFCLASS64) {
    return {};
  }
  std::memcpy(&header, file.data(), sizeof header);
  for (int i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr segment;
    const std::size_t at = header.e_phoff + std::size_t{header.e_phentsize} * i;
    if (at + sizeof segment > file.size()) return {};
    std::memcpy(&segment, file.data() + at, sizeof segment);
    if (segment.p_type != PT_DYNAMIC || segment.p_offset + segment.p_filesz > file.size()) {
      continue;
    }
    std::vector<Elf64_Dyn> entries(segment.p_filesz / sizeof(Elf64_Dyn));
    std::memcpy(entries.data(), file.data() + segment.p_offset, entries.size() * sizeof(Elf64_Dyn));
    return entries;
  }
  return {};
}

const char* const kPrograms[] = {
    GLYPHLOOM_CLI,
#ifdef GLYPHLOOM_EXECUTABLE
    GLYPHLOOM_EXECUTABLE,
#endif
};

class BuiltProgram : public ::testing::TestWithParam<const char*> {};

TEST_P(BuiltProgram, CarriesNoLibrarySearchPath) {
  const auto entries = DynamicSection(GetParam());
  int needed = 0;
  for (const Elf64_Dyn& entry : entries) {
    needed += entry.d_tag == DT_NEEDED;
    EXPECT_NE(entry.d_tag, DT_RPATH);
    EXPECT_NE(entry.d_tag, DT_RUNPATH);
  }
  EXPECT_GT(needed, 0) << "no dynamic section read from " << GetParam();
}

// The library the loader chooses for libfreetype.so.6, which both programs
// load, as it reports without running the program.
std::string LoadedFreeType(const TempDir& dir, const char* program) {
  const auto run = RunProgram(dir, program, {}, {"LD_TRACE_LOADED_OBJECTS=1"});
  std::smatch found;
  const std::regex line(R"(libfreetype\.so\.6 => (\S+))");
  return std::regex_search(run.out, found, line) ? found[1].str() : std::string();
}

TEST_P(BuiltProgram, IgnoresALibraryPlantedInTheWorkingFolder) {
  TempDir dir;
  const std::string system = LoadedFreeType(dir, GetParam());
  ASSERT_FALSE(system.empty());
  fs::copy_file(system, dir / "libfreetype.so.6");
  EXPECT_EQ(LoadedFreeType(dir, GetParam()), system);
}

INSTANTIATE_TEST_SUITE_P(Programs, BuiltProgram, ::testing::ValuesIn(kPrograms),
                         [](const auto& info) {
                           return fs::path(info.param).filename().string() == "glyphloom-cli"
                                      ? std::string("Cli")
                                      : std::string("Window");
                         });

#ifdef GLYPHLOOM_EXECUTABLE
// The window's program with no display at all: the variables Qt would open
// one from are empty.
const std::vector<std::string> kNoDisplay = {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="};

struct InformationRun {
  const char* argument;
  const char* startsWith;
};

const InformationRun kInformationRuns[] = {
    {"--version", "glyphloom 1."},
    {"-v", "glyphloom 1."},
    {"--help", "Usage: glyphloom"},
    {"-h", "Usage: glyphloom"},
};

class WindowInformation : public ::testing::TestWithParam<InformationRun> {};

TEST_P(WindowInformation, IsPrintedWithoutADisplay) {
  TempDir dir;
  const auto run = RunProgram(dir, GLYPHLOOM_EXECUTABLE, {GetParam().argument}, kNoDisplay);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(run.out.starts_with(GetParam().startsWith)) << run.out;
  EXPECT_EQ(run.err, "");
}

INSTANTIATE_TEST_SUITE_P(Arguments, WindowInformation, ::testing::ValuesIn(kInformationRuns),
                         [](const auto& info) { return std::to_string(info.index); });

// The same environment without those options: the program says it needs a
// display, so the runs above truly had none.
TEST(WindowInformation, WithoutThemTheProgramNeedsADisplay) {
  TempDir dir;
  const auto run = RunProgram(dir, GLYPHLOOM_EXECUTABLE, {}, kNoDisplay);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_THAT(run.err, ::testing::HasSubstr("needs a display"));
}
#endif

// The options a text names: words that start with one or two dashes.
std::set<std::string> OptionsIn(const std::string& text) {
  std::set<std::string> options;
  const std::regex option(R"((?:^|[\s,(])(--?[a-zA-Z][a-zA-Z-]*))");
  for (std::sregex_iterator it(text.begin(), text.end(), option), end; it != end; ++it) {
    options.insert((*it)[1].str());
  }
  return options;
}

TEST(ManPage, HasAnEntryForEveryOptionOfTheHelp) {
  TempDir dir;
  const auto help = RunProgram(dir, GLYPHLOOM_CLI, {"--help"});
  const std::set<std::string> options = OptionsIn(help.out);
  ASSERT_THAT(options, Contains("--fnt"));
  const std::string page = ReadText(GLYPHLOOM_SOURCE "/man/glyphloom-cli.1.scd");
  ASSERT_FALSE(page.empty());
  for (const std::string& option : options) {
    EXPECT_NE(page.find("*" + option + "*"), std::string::npos)
        << option << " has no entry (*" << option << "*) in the man page";
  }
}

// The man page's options are in the groups of --help: a section for each, in
// the same order, and each option's entry in its group's section.
TEST(ManPage, HasTheGroupsOfTheHelp) {
  const std::string page = ReadText(GLYPHLOOM_SOURCE "/man/glyphloom-cli.1.scd");
  const std::size_t begin = page.find("\n# OPTIONS\n");
  ASSERT_NE(begin, std::string::npos);
  const std::size_t end = page.find("\n# ", begin + 1);
  // The sections' names and their entries' lines: those that begin with an
  // option ("*-o*, *--output* _PATH_"), their text indented below them.
  std::vector<std::pair<std::string, std::vector<std::string>>> sections;
  std::istringstream in(page.substr(begin, end - begin));
  std::string before;
  for (std::string line; std::getline(in, line); before = line) {
    if (line.starts_with("## ")) {
      sections.push_back({line.substr(3), {}});
    } else if (line.starts_with("\t") && before.starts_with("*-") && !sections.empty()) {
      sections.back().second.push_back(before);
    }
  }
  std::vector<std::string> names, groups;
  for (const auto& section : sections) names.push_back(section.first);
  for (TOptionGroup group : kOptionGroups) groups.push_back(GroupName(group));
  ASSERT_EQ(names, groups);
  for (const TOptionRow& row : OptionTable()) {
    SCOPED_TRACE(row.Name);
    const std::string entry = std::string("*") + row.Name + "*";
    for (std::size_t g = 0; g < sections.size(); ++g) {
      const auto& lines = sections[g].second;
      const bool here = std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.find(entry) != std::string::npos;
      });
      EXPECT_EQ(here, kOptionGroups[g] == row.Group) << "the section " << sections[g].first;
    }
  }
}

// The README's pictures are what tools/docs-pictures makes with the program
// as it is now: a change to the packed atlas that alters them fails here until
// the script is run again and the new pictures committed.
TEST(DocsPictures, AreWhatTheProgramMakesNow) {
  TempDir dir;
  const auto run =
      RunProgram(dir, "/bin/bash",
                 {GLYPHLOOM_SOURCE "/tools/docs-pictures", GLYPHLOOM_CLI, dir.Path().string()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  for (const char* name : {"atlas-page.png", "atlas-preview.png"}) {
    const std::string made = ReadText(dir / name);
    ASSERT_FALSE(made.empty()) << name;
    EXPECT_TRUE(made == ReadText(std::string(GLYPHLOOM_SOURCE "/docs/") + name))
        << "docs/" << name << " is not what tools/docs-pictures makes now: run it and commit";
  }
}

// The README's manifest, as it stands, builds its two atlases with the font
// file it names beside it.
TEST(ReadmeManifest, BuildsAsItSays) {
  const std::string readme = ReadText(GLYPHLOOM_SOURCE "/README.md");
  const std::size_t begin = readme.find("```toml\n");
  ASSERT_NE(begin, std::string::npos) << "the README shows no manifest";
  const std::size_t end = readme.find("```", begin + 8);
  ASSERT_NE(end, std::string::npos);
  TempDir dir;
  fs::create_directories(dir.Path() / "fonts");
  fs::create_directories(dir.Path() / "assets");
  fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                dir.Path() / "fonts" / "DejaVuSans.ttf");
  std::ofstream(dir / "glyphloom.toml") << readme.substr(begin + 8, end - begin - 8);
  const auto run = RunProgram(dir, GLYPHLOOM_CLI, {"build"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  for (const char* name :
       {"assets/ui.json", "assets/ui_0.png", "assets/title.json", "assets/title_0.png"}) {
    EXPECT_FALSE(ReadText(dir / name).empty()) << name;
  }
}

// One shell with the completion script loaded, asked for the candidates of a
// command line typed after "glyphloom-cli ".
struct Shell {
  const char* name;
  const char* program;
  std::vector<std::string> arguments;  // the typed line is appended
};

const Shell kShells[] = {
    {"bash",
     "/bin/bash",
     {"--norc", "--noprofile", "-c",
      R"(source "$0"
         function=$(complete -p glyphloom-cli | sed -E 's/.*-F ([^ ]+).*/\1/')
         read -ra COMP_WORDS <<<"glyphloom-cli $1"
         [[ $1 == *" " ]] && COMP_WORDS+=("")
         COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
         "$function"
         printf '%s\n' "${COMPREPLY[@]}")",
      GLYPHLOOM_SOURCE "/completions/glyphloom-cli.bash"}},
    // zsh's completion widgets run only in an interactive line editor; here
    // the function is autoloaded as compinit would and compadd reports what
    // it is given that matches the typed word.
    {"zsh",
     "/usr/bin/zsh",
     {"-f", "-c",
      R"(fpath=($0 $fpath)
         autoload -Uz _glyphloom-cli
         compadd() { [[ $1 == -a ]] && print -l -- ${(M)${(P)2}:#${PREFIX}*} }
         words=(glyphloom-cli ${=1})
         [[ $1 == *" " ]] && words+=("")
         CURRENT=${#words}
         PREFIX=${words[CURRENT]}
         _glyphloom-cli)",
      GLYPHLOOM_SOURCE "/completions"}},
    {"fish",
     "/usr/bin/fish",
     {"--no-config", "-c",
      R"(source $argv[1]; complete -C "glyphloom-cli $argv[2]" | string replace -r '\t.*' ''; true)",
      GLYPHLOOM_SOURCE "/completions/glyphloom-cli.fish"}},
};

struct Typed {
  const char* line;
  std::vector<std::string> candidates;
};

const Typed kTyped[] = {
    {"--fnt ", {"text", "xml", "binary", "json", "msdf-json"}},
    {"--fnt-ids ", {"unicode", "bytes"}},
    {"--charset RUS", {"RUSSIAN"}},
    {"--fo", {"--font", "--font-file", "--force", "--format"}},
};

void PrintTo(const Shell& shell, std::ostream* out) {
  *out << shell.name;
}
void PrintTo(const Typed& typed, std::ostream* out) {
  *out << '"' << typed.line << '"';
}

class Completion : public ::testing::TestWithParam<std::tuple<Shell, Typed>> {};

TEST_P(Completion, OffersTheCandidatesOfTheTypedLine) {
  const auto& [shell, typed] = GetParam();
  TempDir dir;
  std::vector<std::string> arguments = shell.arguments;
  arguments.push_back(typed.line);
  // "glyphloom-cli" as a user types it: the built program is first on PATH.
  const std::string path = "PATH=" + fs::path(GLYPHLOOM_CLI).parent_path().string() + ":" +
                           (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
  // Under LeakSanitizer the program stops itself at exit with ptrace to look
  // for leaks; zsh sends SIGCONT to the rest of a pipeline when one member
  // ends, which can cancel that stop, and the check then waits for ever. The
  // leak check of these runs is left out; the other tests keep it.
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  const std::string noLeakCheck =
      std::string("ASAN_OPTIONS=") + (sanitizer ? sanitizer : "") + ":detect_leaks=0";
  const auto run = RunProgram(dir, shell.program, arguments, {path, noLeakCheck});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  std::vector<std::string> offered;
  std::istringstream in(run.out);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) offered.push_back(line);
  }
  EXPECT_THAT(offered, UnorderedElementsAreArray(typed.candidates)) << shell.name << " " << run.err;
}

INSTANTIATE_TEST_SUITE_P(Shells, Completion,
                         ::testing::Combine(::testing::ValuesIn(kShells),
                                            ::testing::ValuesIn(kTyped)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  std::to_string(info.index);
                         });

}  // namespace
