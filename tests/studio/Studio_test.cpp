#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "EventLoop.h"
#include "build/Pipeline.h"
#include "cli/CliOptions.h"
#include "settings/Options.h"
#include "studio/BuildWorker.h"
#include "studio/CharacterNames.h"
#include "studio/PagesView.h"
#include "studio/SettingsPanel.h"
#include "studio/StudioWindow.h"

namespace {

const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The window once it shows the build of its latest settings.
bool Settled(TStudioWindow& window, quint64 after) {
  quint64 shown = 0;
  // The connection ends with this call, as `shown` does.
  const QObject listening;
  QObject::connect(&window, &TStudioWindow::Shows, &listening,
                   [&shown](quint64 request) { shown = request; });
  return Until([&] { return shown > after && window.Worker().Begun() > 0; });
}

std::map<std::string, std::string> FilesIn(const QString& folder) {
  std::map<std::string, std::string> files;
  for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::Files)) {
    QFile file(info.filePath());
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << info.filePath().toStdString();
    files[info.fileName().toStdString()] = file.readAll().toStdString();
  }
  return files;
}

std::vector<std::string> Words(const TSettingsPanel::TValues& values) {
  std::vector<std::string> words;
  for (const auto& [name, value] : values) {
    const TOptionRow& row = *FindOption(name);
    if (row.Value == nullptr) {
      words.push_back(name);
      continue;
    }
    for (const std::string& one : ValuesOf(row, value)) words.insert(words.end(), {name, one});
  }
  return words;
}

struct TExportCase {
  const char* Name;
  TSettingsPanel::TValues Values;
};

void PrintTo(const TExportCase& c, std::ostream* out) {
  *out << c.Name;
}

class ExportTest : public ::testing::TestWithParam<TExportCase> {};

// The studio's export and glyphloom-cli make the same files, byte for byte,
// from the same settings as the panel gives them.
TEST_P(ExportTest, WritesTheCommandLinesBytes) {
  QTemporaryDir studioDir, cliDir;
  TStudioWindow window;
  window.Panel().SetValues(GetParam().Values);
  ASSERT_TRUE(window.Settings().has_value()) << window.Panel().Problem().toStdString();
  QString error;
  ASSERT_TRUE(window.Export(studioDir.filePath("atlas"), error)) << error.toStdString();

  std::vector<std::string> words = Words(GetParam().Values);
  words.insert(words.end(), {"-o", cliDir.filePath("atlas").toStdString()});
  QStringList args;
  for (const std::string& word : words) args << QString::fromStdString(word);
  QProcess cli;
  cli.start(GLYPHLOOM_CLI, args);
  ASSERT_TRUE(cli.waitForFinished(120000));
  ASSERT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();

  const auto studio = FilesIn(studioDir.path());
  const auto command = FilesIn(cliDir.path());
  ASSERT_FALSE(command.empty());
  ASSERT_EQ(studio.size(), command.size());
  for (const auto& [name, bytes] : command) {
    ASSERT_TRUE(studio.contains(name)) << name;
    EXPECT_TRUE(studio.at(name) == bytes) << name << " differs";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Studio, ExportTest,
    ::testing::Values(
        TExportCase{"GridOfAFontFile", {{"--font-file", kDejaVu}, {"--size", "14"}}},
        TExportCase{"GridWithPngAndFrames",
                    {{"--font-file", kDejaVu}, {"--png", ""}, {"--frames", ""}, {"--bold", ""}}},
        TExportCase{"PackedWithDescriptor",
                    {{"--font-file", kDejaVu},
                     {"--pack", ""},
                     {"--chars", "Glyphloom studio 0123"},
                     {"--fnt", "text"},
                     {"--preview", "Glyph"},
                     {"--kerning", ""}}},
        TExportCase{"PackedField",
                    {{"--font-file", kDejaVu},
                     {"--pack", ""},
                     {"--ranges", "32-126"},
                     {"--field", "msdf"},
                     {"--fnt", "json"},
                     {"--pixels", "24"}}}),
    [](const auto& info) { return std::string(info.param.Name); });

// A value that will not do stops the build and shows, beside its control,
// the message the command line gives for it.
TEST(StudioPanelTest, ShowsTheCommandLinesMessage) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"--size", "huge"}, {"--gamma", "0"}, {"--field", "sharp"}, {"--color", "blue"}};
  TSettingsPanel panel;
  for (const auto& [option, value] : cases) {
    SCOPED_TRACE(option);
    std::string expected;
    try {
      ParseOptions({option, value});
    } catch (const ESettingsError& e) {
      expected = e.Message;
    }
    ASSERT_FALSE(expected.empty());
    panel.SetValues({{option, value}});
    EXPECT_FALSE(panel.Read().has_value());
    EXPECT_EQ(panel.Problem().toStdString(), expected);
  }
  // A rule between two settings, named by the command line as well.
  panel.SetValues({{"--pixels", "20"}, {"--size", "12"}});
  EXPECT_FALSE(panel.Read().has_value());
  EXPECT_FALSE(panel.Problem().isEmpty());
  panel.SetValues({{"--size", "12"}});
  EXPECT_TRUE(panel.Read().has_value());
}

// The messages shown beside each control, by option.
std::map<std::string, std::string> MessagesBeside(const TSettingsPanel& panel) {
  std::map<std::string, std::string> shown;
  for (const TOptionRow& row : OptionTable()) {
    const QWidget* control = panel.Control(row.Name);
    if (control == nullptr) continue;
    for (const QLabel* label : control->parentWidget()->findChildren<QLabel*>()) {
      if (!label->isHidden() && !label->text().isEmpty()) {
        shown[row.Name] = label->text().toStdString();
      }
    }
  }
  return shown;
}

// A rule between settings is shown beside the control of the setting its
// error is of, and beside no other; a value that will not do, beside its own.
TEST(StudioPanelTest, ShowsAnErrorBesideTheControlOfItsSetting) {
  const std::vector<TSettingsPanel::TValues> cases = {
      {{"--pixels", "20"}, {"--size", "12"}},
      {{"--font", "DejaVu Sans"}, {"--font-file", kDejaVu}},
      {{"--dpi", "72"}, {"--pixels", "20"}},
      {{"--face-index", "1"}},
      {{"--kerning", ""}},
      {{"--pack", ""}, {"--pack-channels", ""}, {"--shadow", "2,2"}},
      {{"--pack", ""}, {"--gamma", "0"}, {"--padding", "2"}},
  };
  TSettingsPanel panel;
  for (const TSettingsPanel::TValues& values : cases) {
    std::vector<std::string> words;
    for (const auto& [name, value] : values) {
      words.push_back(name);
      if (!value.empty()) words.push_back(value);
    }
    SCOPED_TRACE(::testing::PrintToString(words));
    std::optional<TSettingId> setting;
    std::string expected;
    try {
      ParseOptions(words);
    } catch (const ESettingsError& e) {
      setting = e.Setting;
      expected = e.Message;
    }
    ASSERT_TRUE(setting.has_value()) << expected;
    panel.SetValues(values);
    EXPECT_FALSE(panel.Read().has_value());
    const std::map<std::string, std::string> beside = {{OptionName(*setting), expected}};
    EXPECT_EQ(MessagesBeside(panel), beside);
  }
}

// The panel's groups are the seven of an atlas's settings, in the order of
// the man page and --help, and each control is in its option's group.
TEST(StudioPanelTest, GroupsTheControlsAsTheOptionsAre) {
  TSettingsPanel panel;
  std::vector<std::string> boxes;
  for (const QGroupBox* box : panel.findChildren<QGroupBox*>(Qt::FindDirectChildrenOnly)) {
    boxes.push_back(box->title().toStdString());
  }
  std::vector<std::string> groups;
  for (TOptionGroup group : kOptionGroups) {
    if (group != TOptionGroup::Information) groups.push_back(GroupName(group));
  }
  EXPECT_EQ(boxes, groups);
  for (const TOptionRow& row : OptionTable()) {
    SCOPED_TRACE(row.Name);
    QWidget* control = panel.Control(row.Name);
    ASSERT_EQ(control != nullptr, TSettingsPanel::Shown(row));
    if (control == nullptr) continue;
    QWidget* box = control->parentWidget();
    while (box != nullptr && qobject_cast<QGroupBox*>(box) == nullptr) box = box->parentWidget();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(static_cast<QGroupBox*>(box)->title().toStdString(), GroupName(row.Group));
  }
}

// Saved settings open as they were, and glyphloom-cli reads the same file
// as its @FILE.
TEST(StudioFileTest, SettingsRoundTrip) {
  QTemporaryDir dir;
  const TSettingsPanel::TValues values = {
      {"--font-file", dir.filePath("a \"b\" \\c.ttf").toStdString()},
      {"--pack", ""},
      {"--chars", "it's \"quoted\""},
      {"--padding", "2"},
      {"--fallback", "DejaVu Serif\nDejaVu Sans Mono"},
      {"--kerning", ""}};
  TStudioWindow first;
  first.Panel().SetValues(values);
  QString error;
  const QString path = dir.filePath("atlas.options");
  ASSERT_TRUE(first.Save(path, error)) << error.toStdString();
  EXPECT_FALSE(first.isWindowModified());

  TStudioWindow second;
  ASSERT_TRUE(second.Open(path, error)) << error.toStdString();
  EXPECT_EQ(second.Panel().Values(), values);
  EXPECT_FALSE(second.isWindowModified());
  EXPECT_TRUE(second.windowTitle().startsWith("atlas.options[*] "));

  TCliOptions fromFile = ParseOptions({"@" + path.toStdString()});
  fromFile.SettingsFiles.clear();
  EXPECT_TRUE(fromFile == ParseOptions(Words(values)));
  EXPECT_EQ(fromFile.Fallbacks.size(), 2u);

  // A file of anything else is refused with the word it stopped at.
  QFile bad(dir.filePath("bad.options"));
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  bad.write("--size 12\n--output x\n");
  bad.close();
  EXPECT_FALSE(second.Open(bad.fileName(), error));
  EXPECT_TRUE(error.contains("--output")) << error.toStdString();
  EXPECT_EQ(second.Panel().Values(), values);
}

struct TWordsFileCase {
  std::vector<std::string> Words;
  TSettingsPanel::TValues Values;  // what the studio holds of them
  const char* Refused;             // or the start of its message
};

// An options file's words are read as glyphloom-cli reads them: a value
// after "=" or as the next word, the last of an option given twice, every
// one of a repeated option; a word that is no setting of an atlas (the
// command line's own options included) is refused, naming it.
TEST(StudioFileTest, ReadsTheWordsOfAnOptionsFile) {
  const TWordsFileCase cases[] = {
      {{"--size=12", "--pack"}, {{"--size", "12"}, {"--pack", ""}}, nullptr},
      {{"--size", "12", "--size", "14"}, {{"--size", "14"}}, nullptr},
      {{"--fallback", "A", "--fallback=B"}, {{"--fallback", "A\nB"}}, nullptr},
      {{"--ranges", "32-64", "--ranges", "65"}, {{"--ranges", "32-64,65"}}, nullptr},
      {{"--chars", "ab", "--chars=cd"}, {{"--chars", "abcd"}}, nullptr},
      {{"--chars", "--size"}, {{"--chars", "--size"}}, nullptr},
      {{"--size"}, {}, "--size needs a value"},
      {{"-o", "x"}, {}, "'-o' is no setting of an atlas"},
      {{"--force"}, {}, "'--force' is no setting of an atlas"},
      {{"--", "x"}, {}, "'--' is no setting of an atlas"},
      {{"atlas.ttf"}, {}, "'atlas.ttf' is no setting of an atlas"},
      {{"--bogus=1"}, {}, "'--bogus=1' is no setting of an atlas"},
  };
  for (const TWordsFileCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.Words));
    try {
      EXPECT_EQ(ValuesFromWords(c.Words), c.Values);
      EXPECT_EQ(c.Refused, nullptr);
    } catch (const ESettingsError& e) {
      ASSERT_NE(c.Refused, nullptr) << e.Message;
      EXPECT_TRUE(e.Message.starts_with(c.Refused)) << e.Message;
    }
  }
}

// A manifest saved by the studio is one `glyphloom-cli build` builds to the
// bytes the studio exports, and it opens again as it was saved.
TEST(StudioFileTest, ManifestRoundTrip) {
  QTemporaryDir dir;
  const TSettingsPanel::TValues values = {
      {"--font-file", kDejaVu}, {"--pack", ""},    {"--chars", "say \"hi\"\tnow"},
      {"--padding", "2"},       {"--fnt", "text"}, {"--face-index", "0"}};
  TStudioWindow first;
  first.Panel().SetValues(values);
  QString error;
  const QString path = dir.filePath("glyphloom.toml");
  ASSERT_TRUE(first.Save(path, error)) << error.toStdString();
  EXPECT_TRUE(first.windowTitle().startsWith("glyphloom.toml[*] "));

  QTemporaryDir exported;
  ASSERT_TRUE(first.Export(exported.filePath("glyphloom"), error)) << error.toStdString();
  QProcess cli;
  cli.setWorkingDirectory(dir.path());
  cli.start(GLYPHLOOM_CLI, {"build", path});
  ASSERT_TRUE(cli.waitForFinished(120000));
  ASSERT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
  auto built = FilesIn(dir.path());
  built.erase("glyphloom.toml");
  const auto studio = FilesIn(exported.path());
  ASSERT_FALSE(studio.empty());
  for (const auto& [name, bytes] : studio) {
    ASSERT_TRUE(built.contains(name)) << name;
    EXPECT_TRUE(built.at(name) == bytes) << name << " differs";
  }

  TStudioWindow second;
  ASSERT_TRUE(second.Open(path, error)) << error.toStdString();
  EXPECT_EQ(second.Panel().Values(), values);

  // A manifest's fault as glyphloom-cli build names it, by file and line.
  QFile bad(dir.filePath("bad.toml"));
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  bad.write("[[atlas]]\noutput = \"a\"\nsize = \"big\"\n");
  bad.close();
  EXPECT_FALSE(second.Open(bad.fileName(), error));
  EXPECT_TRUE(error.startsWith(bad.fileName() + ":3:")) << error.toStdString();
  EXPECT_EQ(second.Panel().Values(), values);
}

QString ReadAll(const QString& path) {
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
  return QString::fromUtf8(file.readAll());
}

void WriteAll(const QString& path, const QString& text) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(text.toUtf8());
}

// Builds the manifest with glyphloom-cli in its folder.
void BuildManifest(const QString& path) {
  QProcess cli;
  cli.setWorkingDirectory(QFileInfo(path).path());
  cli.start(GLYPHLOOM_CLI, {"build", "-B", path});
  ASSERT_TRUE(cli.waitForFinished(120000));
  ASSERT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
}

// A manifest of several atlases is a list: each shows and keeps its own
// settings, history and mark; the one chosen exports what glyphloom-cli
// build makes of it, and saving changes the one line edited.
TEST(StudioManifestTest, EditsEachAtlasOfAManifest) {
  QTemporaryDir dir;
  const QString path = dir.filePath("glyphloom.toml");
  const QString text = QString::fromStdString(
      "# Two atlases of one font.\n"
      "[defaults]\n"
      "pack = true\n"
      "font-file = \"" +
      kDejaVu +
      "\"\n"
      "\n"
      "[[atlas]]\n"
      "name = \"small\"   # the interface\n"
      "pixels = 14\n"
      "chars = \"Small\"\n"
      "output = \"out/small\"\n"
      "\n"
      "[[atlas]]\n"
      "name = \"title\"\n"
      "pixels = 40\n"
      "chars = \"Title \u00c4\"\n"
      "fnt = \"text\"\n"
      "kerning = true\n"
      "fallback-file = [\"/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf\",\n"
      "                 \"/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf\"]\n"
      "output = \"out/title\"\n");
  WriteAll(path, text);
  ASSERT_TRUE(QDir(dir.path()).mkdir("out"));
  TStudioWindow window;
  QString error;
  ASSERT_TRUE(window.Open(path, error)) << error.toStdString();
  QListWidget& list = window.AtlasList();
  ASSERT_EQ(list.count(), 2);
  EXPECT_EQ(list.item(0)->text(), "small");
  EXPECT_EQ(window.Panel().Values().at("--pixels"), "14");

  list.setFocus();
  QTest::keyClick(&list, Qt::Key_Down);
  ASSERT_EQ(window.AtlasShown(), 1);
  EXPECT_EQ(window.Panel().Values().at("--pixels"), "40");
  ASSERT_TRUE(window.Settings().has_value()) << window.Panel().Problem().toStdString();
  EXPECT_EQ(window.Settings()->Fallbacks.size(), 2u);
  ASSERT_TRUE(Settled(window, 0));
  ASSERT_NE(window.Shown(), nullptr);
  // The second atlas's own characters, read back from its descriptor.
  const auto& chars = window.Shown()->Contents.Descriptor.Chars;
  EXPECT_TRUE(std::any_of(chars.begin(), chars.end(), [](auto& c) { return c.Id == 0xC4; }));

  // Its export is what the command line builds for it.
  QTemporaryDir exported;
  ASSERT_TRUE(window.Export(exported.filePath("title"), error)) << error.toStdString();
  BuildManifest(path);
  const auto built = FilesIn(dir.filePath("out"));
  const auto studio = FilesIn(exported.path());
  ASSERT_FALSE(studio.empty());
  for (const auto& [name, bytes] : studio) {
    ASSERT_TRUE(built.contains(name)) << name;
    EXPECT_TRUE(built.at(name) == bytes) << name << " differs";
  }

  // An edit of the second atlas is its own: the first stays as it was,
  // with nothing to undo.
  auto* pixels = qobject_cast<QSpinBox*>(window.Panel().Control("--pixels"));
  ASSERT_NE(pixels, nullptr);
  pixels->selectAll();
  QTest::keyClicks(pixels, "44");
  EXPECT_TRUE(window.isWindowModified());
  EXPECT_EQ(list.item(1)->text(), "title *");
  EXPECT_EQ(list.item(0)->text(), "small");
  EXPECT_TRUE(window.History().canUndo());
  window.ShowAtlas(0);
  EXPECT_EQ(window.Panel().Values().at("--pixels"), "14");
  EXPECT_FALSE(window.History().canUndo());
  window.ShowAtlas(1);
  EXPECT_EQ(window.Panel().Values().at("--pixels"), "44");
  // Undone back to what was read, it is unmarked; redone, marked again.
  window.History().undo();
  EXPECT_EQ(window.Panel().Values().at("--pixels"), "40");
  EXPECT_EQ(list.item(1)->text(), "title");
  EXPECT_FALSE(window.isWindowModified());
  window.History().redo();
  EXPECT_EQ(list.item(1)->text(), "title *");
  EXPECT_TRUE(window.isWindowModified());

  ASSERT_TRUE(window.Save(path, error)) << error.toStdString();
  EXPECT_FALSE(window.isWindowModified());
  EXPECT_EQ(list.item(1)->text(), "title");
  QString expected = text;
  expected.replace("pixels = 40", "pixels = 44");
  EXPECT_EQ(ReadAll(path), expected);

  // A value the command line refuses is named with its line, and the
  // manifest stays as it was saved. (The spin box takes only numbers in its
  // range: the value comes as a manifest or an options file gives it.)
  TSettingsPanel::TValues refused = window.Panel().Values();
  refused["--pixels"] = "big";
  window.Panel().SetValues(refused);
  EXPECT_FALSE(window.Save(path, error));
  EXPECT_TRUE(error.startsWith(path + ":14: pixels")) << error.toStdString();
  EXPECT_EQ(ReadAll(path), expected);
  EXPECT_TRUE(window.isWindowModified());
}

// Atlases added to a manifest and taken out of it are saved so; a new
// manifest is one atlas, named by the file it is saved as.
TEST(StudioManifestTest, AddsAndRemovesAtlases) {
  QTemporaryDir dir;
  const QString path = dir.filePath("fonts.toml");
  TStudioWindow window;
  window.Panel().SetValues({{"--font-file", kDejaVu}, {"--pack", ""}, {"--chars", "ab"}});
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  window.AtlasList().setFocus();
  QTest::keyClick(&window.AtlasList(), Qt::Key_Insert);
  ASSERT_EQ(window.AtlasList().count(), 2);
  EXPECT_EQ(window.AtlasShown(), 1);
  EXPECT_EQ(window.Panel().Values().at("--chars"), "ab");
  window.Panel().SetValues({{"--font-file", kDejaVu}, {"--pack", ""}, {"--chars", "cd"}});
  window.AddAtlas();
  window.RenameAtlas(2, "hud/third");  // its files beside the others
  QString error;
  ASSERT_TRUE(window.Save(path, error)) << error.toStdString();
  EXPECT_FALSE(window.Save(dir.filePath("one.options"), error));
  EXPECT_TRUE(error.contains("save them as a manifest")) << error.toStdString();

  ASSERT_TRUE(window.RemoveAtlas(0));
  EXPECT_EQ(window.AtlasList().item(0)->text(), "atlas2");
  ASSERT_TRUE(window.Save(path, error)) << error.toStdString();
  BuildManifest(path);
  EXPECT_TRUE(QFileInfo::exists(dir.filePath("atlas2.fnt")));
  EXPECT_TRUE(QFileInfo::exists(dir.filePath("hud-third.fnt")));
  EXPECT_FALSE(QFileInfo::exists(dir.filePath("fonts.fnt")));

  TStudioWindow again;
  ASSERT_TRUE(again.Open(path, error)) << error.toStdString();
  ASSERT_EQ(again.Atlases().size(), 2u);
  EXPECT_EQ(again.Atlases()[0].Values.at("--chars"), "cd");
  EXPECT_EQ(again.Atlases()[1].Name, "hud/third");
  EXPECT_FALSE(again.RemoveAtlas(5));
  ASSERT_TRUE(again.RemoveAtlas(1));
  EXPECT_FALSE(again.RemoveAtlas(0));  // a manifest keeps one atlas

  again.NewManifest();
  EXPECT_EQ(again.AtlasList().count(), 1);
  EXPECT_TRUE(again.Panel().Values().empty());
  EXPECT_FALSE(again.isWindowModified());
  EXPECT_TRUE(again.windowTitle().startsWith("Untitled[*] "));
}

// What a build's events say when they ask for its end.
class TCancelAt : public TBuildEvents {
 public:
  explicit TCancelAt(int steps) : steps_(steps) {}
  void Stage(TBuildStage) override { ++seen_; }
  void Progress(std::size_t, std::size_t) override { ++seen_; }
  bool Cancelled() override { return seen_ >= steps_; }

 private:
  int steps_;
  int seen_ = 0;
};

// A cancelled build ends as cancelled, at its first stage or in the middle
// of its glyphs, and writes nothing.
TEST(StudioCancelTest, CancelledBuildWritesNothing) {
  for (int steps : {0, 1, 3}) {
    SCOPED_TRACE(steps);
    QTemporaryDir dir;
    TCliOptions options = ParseOptions({"--font-file", kDejaVu, "--pack", "--ranges", "32-591",
                                        "-o", dir.filePath("atlas").toStdString()});
    TCancelAt events(steps);
    const TBuildResult result = BuildAtlas(options, events);
    EXPECT_EQ(result.Outcome, TBuildOutcome::Cancelled);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
  }
}

// A newer request ends the build that runs: only the newest is handed back,
// and the one overtaken never is.
TEST(StudioWorkerTest, NewerRequestAbortsAndRestarts) {
  TBuildWorker worker;
  std::vector<quint64> handed;
  std::vector<int> pages;
  QObject::connect(&worker, &TBuildWorker::Built, &worker,
                   [&](std::shared_ptr<const TStudioBuild> build) {
                     handed.push_back(build->Request);
                     pages.push_back(static_cast<int>(build->Pages.size()));
                   });
  // A slow build: many characters as fields at a large size.
  const TCliOptions slow = ParseOptions({"--font-file", kDejaVu, "--pack", "--ranges", "32-1327",
                                         "--field", "msdf", "--pixels", "160", "--jobs", "1"});
  const TCliOptions quick =
      ParseOptions({"--font-file", kDejaVu, "--pack", "--chars", "ab", "--max-size", "64x64"});
  worker.Request(slow);
  ASSERT_TRUE(Until([&] { return worker.Begun() == 1; }));
  const quint64 last = worker.Request(quick);
  ASSERT_TRUE(Until([&] { return !handed.empty(); }));
  // Whatever else arrives would come right after the newest.
  QCoreApplication::processEvents();
  EXPECT_EQ(handed, std::vector<quint64>{last});
  EXPECT_EQ(worker.Overtaken(), 1);
  EXPECT_EQ(pages, std::vector<int>{1});
}

// The pages are named as the atlas's own files are, whatever folder the
// worker builds in.
TEST(StudioWorkerTest, NamesThePagesAfterTheAtlasOutput) {
  TBuildWorker worker;
  std::shared_ptr<const TStudioBuild> handed;
  QObject::connect(&worker, &TBuildWorker::Built, &worker,
                   [&](std::shared_ptr<const TStudioBuild> build) { handed = std::move(build); });
  for (const auto& [output, page] :
       {std::pair{"assets/ui", "ui_0.png"}, {"hud.fnt", "hud_0.png"}, {"", "atlas_0.png"}}) {
    handed.reset();
    std::vector<std::string> args = {"--font-file", kDejaVu, "--pack", "--chars", "ab"};
    if (*output) args.insert(args.end(), {"-o", output});
    worker.Request(ParseOptions(args));
    ASSERT_TRUE(Until([&] { return handed != nullptr; }));
    EXPECT_EQ(handed->PageNames, QStringList{page}) << output;
  }
}

// A build the window discards is let go by the idle worker, not kept until
// the next request.
TEST(StudioWorkerTest, LetsGoOfDiscardedBuilds) {
  TBuildWorker worker;
  std::shared_ptr<const TStudioBuild> handed;
  QObject::connect(&worker, &TBuildWorker::Built, &worker,
                   [&](std::shared_ptr<const TStudioBuild> build) { handed = std::move(build); });
  worker.Request(ParseOptions({"--font-file", kDejaVu, "--pack", "--chars", "ab"}));
  ASSERT_TRUE(Until([&] { return handed != nullptr; }));
  ASSERT_FALSE(handed->Pages.empty());
  const std::weak_ptr<const TStudioBuild> watched = handed;
  worker.Discard(std::move(handed));
  EXPECT_TRUE(Until([&] { return watched.expired(); }));
}

// The window shows the last atlas built while a newer change cannot be
// built, and the next one once it is.
TEST(StudioWindowTest, KeepsTheLastAtlasUntilTheNext) {
  TStudioWindow window;
  window.Panel().SetValues({{"--font-file", kDejaVu}, {"--pack", ""}, {"--chars", "abc"}});
  ASSERT_TRUE(Settled(window, 0));
  ASSERT_NE(window.Shown(), nullptr);
  const quint64 first = window.Shown()->Request;
  ASSERT_EQ(window.Shown()->Pages.size(), 1u);
  EXPECT_FALSE(window.Shown()->Preview.isNull());
  EXPECT_TRUE(window.Shown()->Report.contains("characters"));

  // A font file that is not there: the build fails, the pages stay.
  window.Panel().SetValues({{"--font-file", "/nonexistent.ttf"}, {"--pack", ""}});
  ASSERT_TRUE(Settled(window, first));
  EXPECT_EQ(window.Shown()->Request, first);
  EXPECT_TRUE(window.isWindowModified());

  window.Panel().SetValues({{"--font-file", kDejaVu}, {"--pack", ""}, {"--chars", "xyz"}});
  ASSERT_TRUE(Settled(window, first + 1));
  EXPECT_GT(window.Shown()->Request, first);
}

// Typing in one control is one change to undo; each change undoes and
// redoes in turn, and what undo shows is rebuilt.
TEST(StudioWindowTest, UndoesAndRedoesEachChange) {
  TStudioWindow window;
  auto* size = qobject_cast<QSpinBox*>(window.Panel().Control("--size"));
  auto* bold = qobject_cast<QCheckBox*>(window.Panel().Control("--bold"));
  ASSERT_NE(size, nullptr);
  ASSERT_NE(bold, nullptr);
  size->selectAll();
  QTest::keyClicks(size, "14");
  bold->setChecked(true);
  using TValues = TSettingsPanel::TValues;
  EXPECT_EQ(window.Panel().Values(), (TValues{{"--bold", ""}, {"--size", "14"}}));
  EXPECT_EQ(window.History().count(), 2);

  const std::vector<TValues> steps = {{{"--size", "14"}}, {}};
  for (const TValues& expected : steps) {
    window.History().undo();
    EXPECT_EQ(window.Panel().Values(), expected);
  }
  EXPECT_EQ(window.Settings()->Points, TCliOptions().Points);
  window.History().redo();
  EXPECT_EQ(window.Panel().Values(), steps.front());
  EXPECT_EQ(window.Settings()->Points, 14);
  // A change after an undo drops what could be redone.
  QTest::keyClick(size, Qt::Key_End);
  QTest::keyClicks(size, "2");
  EXPECT_FALSE(window.History().canRedo());
  EXPECT_EQ(window.Panel().Values(), (TValues{{"--size", "142"}}));
}

// The window is inside the screen's free area at its start, also at twice
// the scale (the test runs at both).
TEST(StudioWindowTest, FitsTheScreen) {
  TStudioWindow window;
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  const QRect free = window.screen()->availableGeometry();
  EXPECT_TRUE(free.contains(window.frameGeometry()))
      << window.frameGeometry().width() << "x" << window.frameGeometry().height() << " in "
      << free.width() << "x" << free.height();
}

// Starts glyphloom-studio with `words` and no display to be found.
void StartWithoutDisplay(QProcess& program, const QStringList& words) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    environment.remove(name);
  }
  program.setProcessEnvironment(environment);
  program.start(GLYPHLOOM_STUDIO, words);
}

struct TProgramCase {
  const char* Argument;
  const char* Starts;
  int Code;
};

// --version and --help need no display; anything else without one says so.
TEST(StudioProgramTest, AnswersWithoutADisplay) {
  const TProgramCase cases[] = {{"--version", "glyphloom-studio 1.", 0},
                                {"--help", "Usage: glyphloom-studio", 0},
                                {"--bogus", "", 2},
                                {"--grab", "", 2},
                                {"settings.options", "", 1}};
  for (const TProgramCase& c : cases) {
    SCOPED_TRACE(c.Argument);
    QProcess program;
    StartWithoutDisplay(program, {c.Argument});
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitCode(), c.Code);
    EXPECT_TRUE(program.readAllStandardOutput().startsWith(c.Starts));
    if (c.Code != 0) {
      EXPECT_TRUE(program.readAllStandardError().startsWith("glyphloom-studio: "));
    }
  }
}

struct TWordsCase {
  QStringList Words;
  int Code;
  const char* Says;  // the start of standard output, or of standard error when Code is not 0
};

// The words are read in order: the first that ends the program decides
// (an answer, or what was wrong with it), whatever follows.
TEST(StudioProgramTest, ReadsItsWordsInOrder) {
  const TWordsCase cases[] = {
      {{"--help", "--bogus"}, 0, "Usage: glyphloom-studio"},
      {{"--version", "a", "b"}, 0, "glyphloom-studio 1."},
      {{"--bogus", "--help"}, 2, "glyphloom-studio: --bogus is no option; give --help"},
      {{"--help=1"}, 2, "glyphloom-studio: --help=1 is no option"},
      {{"a", "b", "--help"}, 2, "glyphloom-studio: give one settings file\n"},
      {{"--grab", "f.png", "--grab"}, 2, "glyphloom-studio: --grab needs a file to write"},
      // A value is taken as it is, even one that looks like an option.
      {{"--grab", "--help"}, 1, "glyphloom-studio: needs a display"},
      {{"-"}, 1, "glyphloom-studio: needs a display"},
      // As the command line reads its words: a value after "=", and "--"
      // ends the options.
      {{"--grab=f.png"}, 1, "glyphloom-studio: needs a display"},
      {{"--", "-x"}, 1, "glyphloom-studio: needs a display"},
      {{"--", "a", "b"}, 2, "glyphloom-studio: give one settings file\n"},
  };
  for (const TWordsCase& c : cases) {
    SCOPED_TRACE(c.Words.join(' ').toStdString());
    QProcess program;
    StartWithoutDisplay(program, c.Words);
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitCode(), c.Code);
    const QByteArray said =
        c.Code == 0 ? program.readAllStandardOutput() : program.readAllStandardError();
    EXPECT_TRUE(said.startsWith(c.Says)) << said.toStdString();
  }
}

}  // namespace

// The pages view says what a glyph is, whatever form the descriptor is
// written in: a hover at the centre of a box names its code point, box and
// kerning; a search, as the character or as U+XXXX, selects it and shows
// its page.
class StudioGlyphTest : public ::testing::TestWithParam<const char*> {};

TEST_P(StudioGlyphTest, PointsAtAndFindsAGlyph) {
  TStudioWindow window;
  window.resize(900, 700);
  window.show();
  window.Panel().SetValues({{"--font-file", kDejaVu},
                            {"--pack", ""},
                            {"--chars", "AVW"},
                            {"--kerning", ""},
                            {"--fnt", GetParam()}});
  ASSERT_TRUE(Settled(window, 1));
  ASSERT_NE(window.Shown(), nullptr);
  const auto& chars = window.Shown()->Contents.Descriptor.Chars;
  const auto a = std::find_if(chars.begin(), chars.end(), [](auto& c) { return c.Id == 'A'; });
  ASSERT_NE(a, chars.end());
  ASSERT_FALSE(window.Shown()->Contents.Descriptor.Kernings.empty());

  const QPointF centre = window.Pages().ViewPoint(a->X + a->Width / 2.0, a->Y + a->Height / 2.0);
  // From a corner first: the pointer may rest where an earlier test left it.
  QTest::mouseMove(&window.Pages(), QPoint(0, 0));
  QTest::mouseMove(&window.Pages(), centre.toPoint());
  const QString said = window.GlyphText();
  EXPECT_TRUE(said.startsWith("U+0041")) << said.toStdString();
  EXPECT_TRUE(said.contains(QString("w %1 h %2").arg(a->Width).arg(a->Height)))
      << said.toStdString();
  EXPECT_TRUE(said.contains("kerning: A")) << said.toStdString();

  for (const char* given : {"W", "u+0056", "A"}) {
    EXPECT_TRUE(window.Find(given)) << given;
    EXPECT_EQ(window.PageShown(), a->Page);
  }
  EXPECT_TRUE(window.GlyphText().startsWith("U+0041"));
  EXPECT_FALSE(window.Find("z"));
  EXPECT_EQ(window.GlyphText(), "U+007A LATIN SMALL LETTER Z is not in the atlas");
  EXPECT_FALSE(window.Find("U+zz"));
}

INSTANTIATE_TEST_SUITE_P(Forms, StudioGlyphTest,
                         ::testing::Values("text", "xml", "binary", "json"));

struct TPagesCase {
  const char* Name;
  TSettingsPanel::TValues Values;
};

void PrintTo(const TPagesCase& c, std::ostream* out) {
  *out << c.Name;
}

// The pages the studio shows, taken from the build instead of read back,
// are the page files' pixels, in every form a page is written in: a colour
// of three different channels (a swap shows), two pages (their order).
class StudioPagesTest : public ::testing::TestWithParam<TPagesCase> {};

TEST_P(StudioPagesTest, ShowsThePixelsOfThePageFiles) {
  TStudioWindow window;
  TSettingsPanel::TValues values = {
      {"--font-file", kDejaVu}, {"--pack", ""}, {"--chars", "Rgb@&"}, {"--pixels", "24"}};
  values.insert(GetParam().Values.begin(), GetParam().Values.end());
  window.Panel().SetValues(values);
  ASSERT_TRUE(window.Settings().has_value()) << window.Panel().Problem().toStdString();
  const quint64 request = window.Worker().Requested();
  ASSERT_TRUE(
      Until([&] { return window.Shown() != nullptr && window.Shown()->Request == request; }));
  QTemporaryDir dir;
  QString error;
  ASSERT_TRUE(window.Export(dir.filePath("atlas"), error)) << error.toStdString();
  QStringList files = QDir(dir.path()).entryList({"atlas_*.png"}, QDir::Files, QDir::Name);
  files.removeAll("atlas_preview.png");
  const std::vector<QImage>& shown = window.Shown()->Pages;
  ASSERT_EQ(shown.size(), static_cast<std::size_t>(files.size()));
  for (qsizetype i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i].toStdString());
    const QImage file = QImage(dir.filePath(files[i])).convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(file.isNull());
    EXPECT_TRUE(shown[static_cast<std::size_t>(i)].convertToFormat(QImage::Format_ARGB32) == file);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Studio, StudioPagesTest,
    ::testing::Values(TPagesCase{"Indexed", {{"--color", "3399CC"}}},
                      TPagesCase{"Rgba", {{"--color", "3399CC"}, {"--png-type", "rgba"}}},
                      TPagesCase{"Grey", {{"--format", "alpha"}}},
                      TPagesCase{"Field", {{"--field", "sdf"}}},
                      TPagesCase{"GreyField", {{"--field", "sdf"}, {"--format", "alpha"}}},
                      TPagesCase{"Msdf", {{"--field", "msdf"}}},
                      TPagesCase{"Outline", {{"--color", "3399CC"}, {"--outline", "2"}}},
                      TPagesCase{"TwoPages", {{"--color", "3399CC"}, {"--max-size", "48x48"}}}),
    [](const auto& info) { return std::string(info.param.Name); });

// A glyph's details are the same whatever the descriptor's form, and name
// the character and the face it came from: the main face, or the fallback
// for what the main face lacks.
TEST(StudioGlyphDetailsTest, AreTheSameInEveryFormAndNameTheFace) {
  const std::string droid = "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf";
  struct TSaid {
    QString Ring, Han;
  };
  std::map<std::string, TSaid> said;
  for (const char* form : {"text", "xml", "binary", "json"}) {
    TStudioWindow window;
    window.Panel().SetValues({{"--font-file", kDejaVu},
                              {"--fallback-file", droid},
                              {"--pack", ""},
                              {"--chars", "AV\u00C5\u4E2D"},
                              {"--kerning", ""},
                              {"--fnt", form}});
    // The window's first request is of its start-up settings.
    ASSERT_TRUE(Settled(window, 1)) << form;
    ASSERT_TRUE(window.Find("U+00C5")) << form;
    said[form].Ring = window.GlyphText();
    ASSERT_TRUE(window.Find("\u4E2D")) << form;
    said[form].Han = window.GlyphText();
  }
  const TSaid& text = said["text"];
  EXPECT_TRUE(
      text.Ring.startsWith("U+00C5 \u2018\u00C5\u2019 LATIN CAPITAL LETTER A WITH RING ABOVE\n"
                           "face DejaVu Sans Book (DejaVuSans.ttf)\nbox "))
      << text.Ring.toStdString();
  EXPECT_TRUE(
      text.Han.startsWith("U+4E2D \u2018\u4E2D\u2019 CJK UNIFIED IDEOGRAPH-4E2D\n"
                          "face Droid Sans Fallback Regular (DroidSansFallbackFull.ttf)\n"))
      << text.Han.toStdString();
  for (const auto& [form, details] : said) {
    EXPECT_EQ(details.Ring, text.Ring) << form;
    EXPECT_EQ(details.Han, text.Han) << form;
  }
}

// A grid atlas with byte ids: a character typed is found at its byte in the
// face's code page, and its details say both.
TEST(StudioGlyphDetailsTest, FindsACharacterOfAByteAtlasByItsByte) {
  TStudioWindow window;
  window.Panel().SetValues({{"--font-file", kDejaVu},
                            {"--charset", "RUSSIAN"},
                            {"--fnt", "text"},
                            {"--fnt-ids", "bytes"}});
  ASSERT_TRUE(Settled(window, 1));
  ASSERT_TRUE(window.Find("\u0410"));  // CYRILLIC CAPITAL LETTER A, byte 192 in 1251
  EXPECT_TRUE(window.GlyphText().startsWith(
      "byte 192 U+0410 \u2018\u0410\u2019 CYRILLIC CAPITAL LETTER A\n"))
      << window.GlyphText().toStdString();
  // "A" is byte 65 there; U+00C0, byte 192 in 1252, is in no byte of 1251.
  ASSERT_TRUE(window.Find("A"));
  EXPECT_TRUE(window.GlyphText().startsWith("byte 65 U+0041")) << window.GlyphText().toStdString();
  EXPECT_FALSE(window.Find("U+00C0"));
  EXPECT_TRUE(window.GlyphText().contains("code page")) << window.GlyphText().toStdString();
}

TEST(StudioGlyphDetailsTest, NamesCharactersAsUnicodeDoes) {
  const std::pair<char32_t, const char*> cases[] = {
      {0xC5, "LATIN CAPITAL LETTER A WITH RING ABOVE"},
      {0x41, "LATIN CAPITAL LETTER A"},
      {0x01A2, "LATIN CAPITAL LETTER GHA"},  // corrected from "... OI"
      {0x0A, ""},                            // a control character
      {0x1F600, "GRINNING FACE"},
      {0x0378, ""},    // unassigned
      {0xE000, ""},    // private use
      {0xD800, ""},    // a surrogate
      {0x110000, ""},  // beyond Unicode
  };
  for (const auto& [code, name] : cases) {
    EXPECT_EQ(UnicodeName(code).toStdString(), name) << std::hex << static_cast<unsigned>(code);
  }
}

// The preview's scale slider draws the preview as --preview-scale does:
// larger at a larger scale; a --preview-scale of the settings moves it.
TEST(StudioPreviewTest, ScaleSliderScalesThePreview) {
  TStudioWindow window;
  window.Panel().SetValues({{"--font-file", kDejaVu}, {"--pack", ""}, {"--chars", "ab"}});
  ASSERT_TRUE(Settled(window, 0));
  const QSize one = window.PreviewShown().size();
  ASSERT_FALSE(one.isEmpty());

  window.PreviewScale().setValue(12);
  ASSERT_TRUE(Settled(window, window.Shown()->Request));
  const QSize three = window.PreviewShown().size();
  EXPECT_GT(three.width(), 2 * one.width());
  EXPECT_GT(three.height(), 2 * one.height());

  window.Panel().SetValues({{"--font-file", kDejaVu},
                            {"--pack", ""},
                            {"--chars", "ab"},
                            {"--preview", "ab"},
                            {"--preview-scale", "0.5"}});
  ASSERT_TRUE(Settled(window, window.Shown()->Request));
  EXPECT_EQ(window.PreviewScale().value(), 2);
}

// The preview's background control colours the preview the view shows and
// nothing else: the pages and the exported files, the settings' own preview
// among them, stay as they were. A --background of the settings is the
// preview's, and the control shows it.
TEST(StudioPreviewTest, BackgroundColorsThePreviewAlone) {
  const TSettingsPanel::TValues values = {
      {"--font-file", kDejaVu}, {"--pack", ""}, {"--chars", "ab"}, {"--preview", "ab"}};
  TStudioWindow window;
  window.Panel().SetValues(values);
  ASSERT_TRUE(Settled(window, 1));
  const QImage page = window.Shown()->Pages.at(0);
  EXPECT_EQ(window.PreviewShown().pixelColor(0, 0), QColor(Qt::black));
  QTemporaryDir before, after;
  QString error;
  ASSERT_TRUE(window.Export(before.filePath("atlas"), error)) << error.toStdString();

  const QColor chosen(0x33, 0x66, 0x99);
  window.SetPreviewBackground(chosen);
  ASSERT_TRUE(Settled(window, window.Shown()->Request));
  EXPECT_EQ(window.PreviewShown().pixelColor(0, 0), chosen);
  EXPECT_EQ(window.PreviewBackground(), chosen);
  EXPECT_TRUE(window.Shown()->Pages.at(0) == page);
  EXPECT_EQ(window.Panel().Values(), values);
  ASSERT_TRUE(window.Export(after.filePath("atlas"), error)) << error.toStdString();
  const auto made = FilesIn(after.path());
  EXPECT_TRUE(made == FilesIn(before.path())) << "the export changed with the view's colour";
  EXPECT_EQ(made.size(), 3u);  // page, preview and descriptor

  TSettingsPanel::TValues given = values;
  given["--background"] = "102030";
  window.Panel().SetValues(given);
  ASSERT_TRUE(Settled(window, window.Shown()->Request));
  const QColor settings(0x10, 0x20, 0x30);
  EXPECT_EQ(window.PreviewShown().pixelColor(0, 0), settings);
  EXPECT_EQ(window.PreviewBackground(), settings);
  EXPECT_FALSE(window.BackgroundControl().isEnabled());

  // Without it again, the view's own colour is back.
  window.Panel().SetValues(values);
  ASSERT_TRUE(Settled(window, window.Shown()->Request));
  EXPECT_EQ(window.PreviewShown().pixelColor(0, 0), chosen);
  EXPECT_TRUE(window.BackgroundControl().isEnabled());
}
