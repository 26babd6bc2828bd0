// An option that may be given several times, typed into its box one value a
// line: each value counts as the command line counts it, the atlas uses
// them all, and a manifest saved and opened again holds them all.

#include "studio/ValueLines.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QScrollBar>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "EventLoop.h"
#include "cli/CliOptions.h"
#include "settings/Options.h"
#include "studio/BuildWorker.h"
#include "studio/SettingsPanel.h"
#include "studio/StudioWindow.h"

namespace {

const std::string kLiberation = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";
const std::string kDroid = "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf";
const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::string kInter = "/usr/share/fonts/truetype/inter-vf/Inter.var.ttf";

TValueLines* LinesOf(const TSettingsPanel& panel, const std::string& name) {
  return qobject_cast<TValueLines*>(panel.Control(name));
}

// Types each value and Enter after it, as a user adds lines.
void TypeLines(TValueLines& box, const std::vector<std::string>& values) {
  for (const std::string& value : values) {
    // Key by key, with each key's text: QTest::keyClicks knows only ASCII.
    for (const QChar character : QString::fromStdString(value)) {
      QTest::sendKeyEvent(QTest::Click, &box, Qt::Key_unknown, QString(character), Qt::NoModifier);
    }
    QTest::keyClick(&box, Qt::Key_Return);
  }
}

void WriteAll(const QString& path, const std::string& text) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(text.data(), static_cast<qint64>(text.size()));
}

// Two fallback files typed into their box: the first draws what the main face
// lacks, the second what both lack, and the saved manifest keeps both.
TEST(StudioValueLinesTest, TwoFallbackFilesTypedAreBothUsedAndSaved) {
  TStudioWindow window;
  window.Panel().SetValues(
      {{"--font-file", kLiberation}, {"--pack", ""}, {"--chars", "A\u4E2D\u2603"}});
  TValueLines* box = LinesOf(window.Panel(), "--fallback-file");
  ASSERT_NE(box, nullptr);
  TypeLines(*box, {kDroid, kDejaVu});
  ASSERT_TRUE(window.Settings().has_value()) << window.Panel().Problem().toStdString();
  ASSERT_EQ(window.Settings()->Fallbacks.size(), 2u);
  const quint64 request = window.Worker().Requested();
  ASSERT_TRUE(
      Until([&] { return window.Shown() != nullptr && window.Shown()->Request == request; }));
  const std::pair<const char*, const char*> drawn[] = {
      {"A", "(LiberationSans-Regular.ttf)"},
      {"\u4E2D", "(DroidSansFallbackFull.ttf)"},  // the main face has no CJK
      {"\u2603", "(DejaVuSans.ttf)"},             // nor has the first fallback a snowman
  };
  for (const auto& [character, face] : drawn) {
    SCOPED_TRACE(character);
    ASSERT_TRUE(window.Find(QString::fromUtf8(character)));
    EXPECT_TRUE(window.GlyphText().contains(face)) << window.GlyphText().toStdString();
  }

  QTemporaryDir dir;
  const QString path = dir.filePath("glyphloom.toml");
  QString error;
  ASSERT_TRUE(window.Save(path, error)) << error.toStdString();
  TStudioWindow opened;
  ASSERT_TRUE(opened.Open(path, error)) << error.toStdString();
  EXPECT_EQ(opened.Panel().Values().at("--fallback-file"), kDroid + "\n" + kDejaVu);
  ASSERT_TRUE(opened.Settings().has_value()) << opened.Panel().Problem().toStdString();
  ASSERT_EQ(opened.Settings()->Fallbacks.size(), 2u);
  EXPECT_EQ(opened.Settings()->Fallbacks[0].File, kDroid);
  EXPECT_EQ(opened.Settings()->Fallbacks[1].File, kDejaVu);
  EXPECT_EQ(LinesOf(opened.Panel(), "--fallback-file")->Lines(),
            QStringList({QString::fromStdString(kDroid), QString::fromStdString(kDejaVu)}));
}

// The message beside a box, if one shows.
QString MessageBeside(const TSettingsPanel& panel, const std::string& name) {
  for (const QLabel* label : panel.Control(name)->parentWidget()->findChildren<QLabel*>()) {
    if (!label->isHidden() && !label->text().isEmpty()) return label->text();
  }
  return {};
}

// A fallback file that is not there is found as the atlas is built: its
// box says so in the command line's words, and no longer once it is gone.
TEST(StudioValueLinesTest, AFallbackFileThatIsNotThereIsNamedBesideItsBox) {
  QTemporaryDir dir;
  const std::string missing = dir.filePath("gone.ttf").toStdString();
  TStudioWindow window;
  quint64 shown = 0;
  QObject::connect(&window, &TStudioWindow::Shows, &window,
                   [&shown](quint64 request) { shown = request; });
  window.Panel().SetValues({{"--font-file", kLiberation}, {"--pack", ""}, {"--chars", "Ab"}});
  TValueLines* box = LinesOf(window.Panel(), "--fallback-file");
  ASSERT_NE(box, nullptr);
  TypeLines(*box, {kDejaVu, missing});
  ASSERT_TRUE(Until([&] { return shown == window.Worker().Requested(); }));

  QProcess cli;
  cli.start(GLYPHLOOM_CLI,
            {"--font-file", QString::fromStdString(kLiberation), "--pack", "--chars", "Ab",
             "--fallback-file", QString::fromStdString(kDejaVu), "--fallback-file",
             QString::fromStdString(missing), "-o", dir.filePath("atlas")});
  ASSERT_TRUE(cli.waitForFinished(120000));
  ASSERT_NE(cli.exitCode(), 0);
  const QString said = QString::fromUtf8(cli.readAllStandardError()).trimmed();
  ASSERT_TRUE(said.startsWith("glyphloom-cli: ")) << said.toStdString();
  EXPECT_EQ(MessageBeside(window.Panel(), "--fallback-file"), said.mid(15));
  EXPECT_TRUE(MessageBeside(window.Panel(), "--font-file").isEmpty());

  // The missing line taken out: built, and nothing said.
  QTest::keyClick(box, Qt::Key_Up);
  QTest::keyClick(box, Qt::Key_End, Qt::ShiftModifier);
  QTest::keyClick(box, Qt::Key_Delete);
  ASSERT_TRUE(window.Settings().has_value()) << window.Panel().Problem().toStdString();
  ASSERT_EQ(window.Settings()->Fallbacks.size(), 1u);
  ASSERT_TRUE(Until([&] { return shown == window.Worker().Requested(); }));
  ASSERT_NE(window.Shown(), nullptr);
  EXPECT_EQ(window.Shown()->Request, shown);
  EXPECT_TRUE(MessageBeside(window.Panel(), "--fallback-file").isEmpty());
}

QString ReadAll(const QString& path) {
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
  return QString::fromUtf8(file.readAll());
}

// A value that lines cannot hold as it is (line breaks within the text of
// --chars, an empty item of a list) is read as the command line reads it
// and saved as it was, until its box is edited.
TEST(StudioValueLinesTest, KeepsWhatLinesCannotHoldUntilEdited) {
  QTemporaryDir dir;
  const QString path = dir.filePath("glyphloom.toml");
  const QString text = QString::fromStdString(
      "[[atlas]]\n"
      "font-file = \"" +
      kDejaVu +
      "\"\n"
      "pack = true\n"
      "pixels = 20\n"
      "chars = \"\"\"\n"
      "AB\n"
      "ab\"\"\"\n"
      "output = \"ui\"\n");
  WriteAll(path, text.toStdString());
  TStudioWindow window;
  QString error;
  ASSERT_TRUE(window.Open(path, error)) << error.toStdString();
  EXPECT_EQ(window.Panel().Values().at("--chars"), "AB\nab");
  ASSERT_TRUE(window.Settings().has_value()) << window.Panel().Problem().toStdString();
  EXPECT_TRUE(*window.Settings() == ParseOptions({"--font-file", kDejaVu, "--pack", "--pixels",
                                                  "20", "--chars", "AB\nab"}));
  // Another setting edited and saved: the characters stay as they were.
  auto* pixels = qobject_cast<QSpinBox*>(window.Panel().Control("--pixels"));
  ASSERT_NE(pixels, nullptr);
  pixels->setValue(21);
  ASSERT_TRUE(window.Save(path, error)) << error.toStdString();
  QString expected = text;
  expected.replace("pixels = 20", "pixels = 21");
  EXPECT_EQ(ReadAll(path), expected);

  // Edited, the lines are the text.
  TValueLines* chars = LinesOf(window.Panel(), "--chars");
  ASSERT_NE(chars, nullptr);
  QTest::keyClick(chars, Qt::Key_End, Qt::ControlModifier);
  TypeLines(*chars, {"c"});
  EXPECT_EQ(window.Panel().Values().at("--chars"), "ABabc");

  // A list with an empty item is refused, as the command line refuses it.
  TSettingsPanel panel;
  const TSettingsPanel::TValues values = {
      {"--font-file", kDejaVu}, {"--pack", ""}, {"--ranges", "48-50,,0x41"}};
  panel.SetValues(values);
  EXPECT_EQ(panel.Values(), values);
  EXPECT_FALSE(panel.Read().has_value());
  std::string said;
  try {
    ParseOptions({"--font-file", kDejaVu, "--pack", "--ranges", "48-50,,0x41"});
  } catch (const ESettingsError& e) {
    said = e.Message;
  }
  EXPECT_FALSE(said.empty());
  EXPECT_EQ(panel.Problem().toStdString(), said);
}

// Values of each repeated option, given in the folder `dir`: three that the
// command line takes, the lines its box shows when the first and the third
// are opened again, and a value the command line refuses.
struct TRepeatedCase {
  std::vector<std::string> Values;
  std::vector<std::string> Opened;
  std::string Refused;
};

std::map<std::string, TRepeatedCase> RepeatedCases(const QTemporaryDir& dir) {
  const std::string latin = dir.filePath("latin.txt").toStdString();
  const std::string greek = dir.filePath("greek.txt").toStdString();
  const std::string digits = dir.filePath("digits.txt").toStdString();
  WriteAll(QString::fromStdString(latin), "abc\n");
  WriteAll(QString::fromStdString(greek), "\u03b1\u03b2");
  WriteAll(QString::fromStdString(digits), "123");
  const std::string upper = dir.filePath("upper.txt").toStdString();
  const std::string lower = dir.filePath("lower.txt").toStdString();
  const std::string marks = dir.filePath("marks.txt").toStdString();
  WriteAll(QString::fromStdString(upper), "['A', 'Z']");
  WriteAll(QString::fromStdString(lower), "[0x61, 0x7a]");
  WriteAll(QString::fromStdString(marks), "\"!?\"");
  return {
      {"--fallback", {{"DejaVu Serif", "Liberation Mono", "auto"}, {"DejaVu Serif", "auto"}, ""}},
      {"--fallback-file", {{kDejaVu, kDroid + ":0", kLiberation}, {kDejaVu, kLiberation}, ""}},
      {"--axis", {{"wght=700", "slnt=-5", "wght=300"}, {"wght=700", "wght=300"}, "wght"}},
      // The characters of --chars are one text however they were typed.
      {"--chars", {{"ab", "c d", "\u00e9"}, {"ab\u00e9"}, ""}},
      {"--chars-file", {{latin, greek, digits}, {latin, digits}, dir.path().toStdString()}},
      {"--ranges", {{"32-64", "0x400-0x40F,0x41F", "U+3040"}, {"32-64", "U+3040"}, "9-3"}},
      {"--text", {{"office", "fish", "abc"}, {"office", "abc"}, ""}},
      {"--text-file", {{latin, greek, digits}, {latin, digits}, dir.path().toStdString()}},
      {"--features", {{"liga", "-kern", "smcp"}, {"liga", "smcp"}, ""}},
      {"--glyphs", {{"3", "5-9", "all"}, {"3", "all"}, "9-3"}},
      {"--charset-file", {{upper, lower, marks}, {upper, marks}, dir.path().toStdString()}},
  };
}

// Every option of the table that may be given several times has a box of
// lines: values typed into it, with empty lines between, and one of them
// removed again by keys, are read as the command line reads them given one
// by one; they open again as they were, and a refused one is named beside
// the box in the command line's words.
TEST(StudioValueLinesTest, EveryRepeatedOptionKeepsSeveralValues) {
  QTemporaryDir dir;
  const auto cases = RepeatedCases(dir);
  const std::vector<std::string> base = {"--pack", "--font-file", kInter};
  for (const TOptionRow& row : OptionTable()) {
    if (!row.Repeats || !TSettingsPanel::Shown(row)) continue;
    SCOPED_TRACE(row.Name);
    const auto found = cases.find(row.Name);
    ASSERT_NE(found, cases.end()) << "no values to try for a repeated option";
    const TRepeatedCase& c = found->second;
    ASSERT_EQ(c.Values.size(), 3u);

    TSettingsPanel panel;
    panel.SetValues({{"--pack", ""}, {"--font-file", kInter}});
    panel.show();
    QApplication::setActiveWindow(&panel);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
    TValueLines* box = LinesOf(panel, row.Name);
    ASSERT_NE(box, nullptr);
    box->setFocus();
    // The first, an empty line, the second and the third.
    TypeLines(*box, {c.Values[0], "", c.Values[1], c.Values[2]});
    std::vector<std::string> words = base;
    for (const std::string& value : c.Values) words.insert(words.end(), {row.Name, value});
    std::optional<TAtlasSettings> read = panel.Read();
    ASSERT_TRUE(read.has_value()) << panel.Problem().toStdString();
    EXPECT_TRUE(*read == ParseOptions(words));

    // The second taken out: its line selected from its start and deleted.
    QTest::keyClick(box, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_Down);
    QTest::keyClick(box, Qt::Key_Down);
    QTest::keyClick(box, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(box, Qt::Key_Delete);
    // Tab moves on, and leaves the values as they were.
    QTest::keyClick(box, Qt::Key_Tab);
    EXPECT_FALSE(box->hasFocus());
    words = base;
    for (const std::string& value : {c.Values[0], c.Values[2]}) {
      words.insert(words.end(), {row.Name, value});
    }
    read = panel.Read();
    ASSERT_TRUE(read.has_value()) << panel.Problem().toStdString();
    EXPECT_TRUE(*read == ParseOptions(words));

    // Opened again from the values the panel holds.
    const TSettingsPanel::TValues values = panel.Values();
    TSettingsPanel opened;
    opened.SetValues(values);
    EXPECT_EQ(opened.Values(), values);
    QStringList shown;
    for (const std::string& line : c.Opened) shown << QString::fromStdString(line);
    EXPECT_EQ(LinesOf(opened, row.Name)->Lines(), shown);
    read = opened.Read();
    ASSERT_TRUE(read.has_value()) << opened.Problem().toStdString();
    EXPECT_TRUE(*read == ParseOptions(words));

    if (c.Refused.empty()) continue;
    TypeLines(*LinesOf(opened, row.Name), {c.Refused});
    words.insert(words.end(), {row.Name, c.Refused});
    std::string said;
    try {
      ParseOptions(words);
    } catch (const ESettingsError& e) {
      said = e.Message;
    }
    ASSERT_FALSE(said.empty()) << c.Refused << " is taken by the command line";
    EXPECT_FALSE(opened.Read().has_value());
    EXPECT_EQ(opened.Problem().toStdString(), said);
    EXPECT_EQ(MessageBeside(opened, row.Name).toStdString(), said);
  }
}

// The box is as tall as its lines, up to a few, so that every value shows
// without scrolling; beyond them it scrolls. So it is whether the lines were
// given before the panel showed (as a manifest opens) or after.
TEST(StudioValueLinesTest, GrowsWithItsLines) {
  for (const bool before : {true, false}) {
    SCOPED_TRACE(before ? "given before it shows" : "given once shown");
    for (int lines = 1; lines <= TValueLines::kMostRows + 2; ++lines) {
      SCOPED_TRACE(lines);
      QStringList values;
      for (int n = 0; n < lines; ++n) values << QString("Face %1").arg(n);
      TSettingsPanel panel;
      TValueLines* box = LinesOf(panel, "--fallback");
      ASSERT_NE(box, nullptr);
      if (before) box->SetLines(values);
      panel.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
      if (!before) box->SetLines(values);
      QCoreApplication::processEvents();
      ASSERT_TRUE(Until([&] { return box->height() == box->sizeHint().height(); }));
      const int rows = std::clamp(lines, TValueLines::kFewestRows, TValueLines::kMostRows);
      EXPECT_GE(box->height(), rows * box->fontMetrics().lineSpacing());
      EXPECT_EQ(box->verticalScrollBar()->maximum() > 0, lines > TValueLines::kMostRows)
          << "height " << box->height();
    }
  }
}

}  // namespace
