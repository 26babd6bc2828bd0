// The real program on a real X display (a virtual one): its window shows the
// atlas pixel for pixel where the image control is, and closing the window
// ends the program with exit code 0.

#include <gtest/gtest.h>

#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>

#include "ModalDriver.h"
#include "MyUnit.h"
#include "WindowFixture.h"
#include "XDisplay.h"

namespace {

// How long the program may take to come up on a slow machine.
constexpr int kPatienceMs = 60000;

TEST(RealWindow, ShowsTheAtlasWhereTheImageIsAndExitsWithZeroOnClose) {
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  XDisplay display;
  ASSERT_TRUE(display.Connected());

  QProcess program;
  program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  program.start(GLYPHLOOM_EXECUTABLE, {});
  ASSERT_TRUE(program.waitForStarted(kPatienceMs));

  std::optional<xcb_window_t> window;
  const bool appeared = QTest::qWaitFor(
      [&] { return (window = display.FindWindow(kFormCaption)).has_value(); }, kPatienceMs);
  ASSERT_TRUE(appeared) << "no window titled \"" << kFormCaption << "\"";

  // The start-up atlas, drawn by the same layout and paint at this screen's
  // pixels per inch, is what the screen shows at the image control's place:
  // the panel's bevels inside the window, below the group box.
  TFont font;
  font.SetSize(14);
  font.Color = clWhite;
  const Atlas expected = ReferenceAtlas(512, 256, font, clBlack, false);
  const QPoint image = display.Origin(*window) + QPoint(2, 121 + 2);
  QImage shown;
  const auto matches = [&] {
    shown = QGuiApplication::primaryScreen()
                ->grabWindow(0, image.x(), image.y(), 512, 256)
                .toImage()
                .convertToFormat(QImage::Format_RGB32);
    if (shown.size() != QSize(512, 256)) return false;
    for (int y = 0; y < 256; ++y) {
      const auto* row = reinterpret_cast<const QRgb*>(shown.constScanLine(y));
      for (int x = 0; x < 512; ++x) {
        if ((row[x] & 0xFFFFFF) != (expected.pixels[y * 512 + x] & 0xFFFFFF)) return false;
      }
    }
    return true;
  };
  EXPECT_TRUE(QTest::qWaitFor(matches, kPatienceMs)) << "the screen never showed the atlas";

  display.Close(*window);
  ASSERT_TRUE(program.waitForFinished(kPatienceMs));
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0);
}

// Started at twice the scale on a screen of 1280 x 1024 pixels, where the
// window's stored size does not fit: it lies inside the screen.
TEST(RealWindow, StartsInsideTheScreenAtTwiceTheScale) {
  XDisplay display;
  ASSERT_TRUE(display.Connected());
  QProcess program;
  program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_SCALE_FACTOR", "2");
  program.setProcessEnvironment(env);
  program.start(GLYPHLOOM_EXECUTABLE, {});
  ASSERT_TRUE(program.waitForStarted(kPatienceMs));

  std::optional<xcb_window_t> window;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return (window = display.FindWindow(kFormCaption)).has_value(); }, kPatienceMs));
  const QRect screen(QPoint(0, 0), display.ScreenSize());
  QRect placed;
  const bool inside = QTest::qWaitFor(
      [&] {
        placed = QRect(display.Origin(*window), display.Size(*window));
        return screen.contains(placed);
      },
      kPatienceMs);
  EXPECT_TRUE(inside) << placed.x() << "," << placed.y() << " " << placed.width() << "x"
                      << placed.height() << " on " << screen.width() << "x" << screen.height();
  display.Close(*window);
  ASSERT_TRUE(program.waitForFinished(kPatienceMs));
  EXPECT_EQ(program.exitCode(), 0);
}

// An error box with a long path: inside the screen, its whole text shown.
TEST(RealWindow, ALongErrorMessageIsShownWhole) {
  const std::string message = "Cannot create file /" + std::string(300, 'x') + "/atlas.bmp";
  bool seen = false;
  ModalDriver driver([&](QWidget* w) {
    auto* view = w->findChild<QTextEdit*>("messageText");
    if (view != nullptr) {
      seen = true;
      EXPECT_TRUE(QTest::qWaitForWindowExposed(w, kPatienceMs));
      EXPECT_TRUE(w->screen()->availableGeometry().contains(w->frameGeometry()));
      EXPECT_LE(qCeil(view->document()->idealWidth()), view->viewport()->width());
      EXPECT_LE(view->document()->size().height(), view->viewport()->height());
    }
    w->close();
  });
  Application->ShowException(message);
  EXPECT_TRUE(seen);
}

// The Save command as a user at the keyboard runs it: Tab to "Save as ...",
// Space, the path typed into the dialog's name field, Enter.
TEST(RealWindow, SaveAsFromTheKeyboardWritesTheThreeFiles) {
  CharSizes = {};
  std::unique_ptr<TForm1> form(new TForm1(Form1));
  Application->DoCreate(*form);
  form->show();
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get(), kPatienceMs));

  form->Button1->setFocus();
  for (int i = 0; i < 4; ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), form->Button3);

  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString typed = dir.filePath("keyboard");
  bool typedIntoName = false;
  ModalDriver driver([&](QWidget* w) {
    auto* dialog = qobject_cast<QFileDialog*>(w);
    if (dialog == nullptr) {  // named, and closed so that the test goes on
      ADD_FAILURE() << "not the save dialog: " << w->metaObject()->className() << " "
                    << w->objectName().toStdString() << " " << w->windowTitle().toStdString();
      w->close();
      return;
    }
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog, kPatienceMs));
    // The dialog gives its name field the focus once it is shown; a user
    // types when the caret is there, and keys sent before it would go to the
    // dialog's file list and pick a file of the folder it opened in.
    const auto focusedField = [] {
      QWidget* focus = QApplication::focusWidget();
      return focus != nullptr && focus->objectName() == "fileNameEdit";
    };
    typedIntoName = QTest::qWaitFor(focusedField, kPatienceMs);
    if (!typedIntoName) {
      dialog->reject();
      return;
    }
    QWidget* field = QApplication::focusWidget();
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, typed);
    QTest::keyClick(field, Qt::Key_Return);
  });
  QTest::keyClick(form->Button3, Qt::Key_Space);
  EXPECT_EQ(driver.Seen(), 1);
  EXPECT_TRUE(typedIntoName);

  const QString image = typed + ".bmp";
  EXPECT_EQ(QFileInfo(image).size(), 54 + 512 * 256 * 4);
  EXPECT_EQ(QFileInfo(image + ".crd").size(), 8192);
  EXPECT_GT(QFileInfo(image + ".txt").size(), 0);
  EXPECT_EQ(QImage(image).size(), QSize(512, 256));
}

// close-window against a window that ignores the first close requests (a
// request lost under load looks the same from outside) or every one.
struct CloserCase {
  int refusals;  // negative: every request
  int seconds;   // close-window's patience
  int exitCode;  // close-window's
  bool killed;   // whether the window's process was killed
};

class CloseWindowTest : public ::testing::TestWithParam<CloserCase> {};

TEST_P(CloseWindowTest, AsksAgainUntilTheProcessEndsAndKillsItAtTheDeadline) {
  const CloserCase& c = GetParam();
  const QString title = QString("stubborn %1").arg(c.refusals);
  XDisplay display;
  ASSERT_TRUE(display.Connected());
  QProcess window;
  window.start(STUBBORN_WINDOW, {title, QString::number(c.refusals)});
  ASSERT_TRUE(window.waitForStarted(kPatienceMs));
  ASSERT_TRUE(QTest::qWaitFor([&] { return display.FindWindow(title.toStdString()).has_value(); },
                              kPatienceMs));

  QProcess closer;
  closer.start(CLOSE_WINDOW, {QString::number(c.seconds), title});
  ASSERT_TRUE(closer.waitForFinished(kPatienceMs));
  const QString said = QString::fromLocal8Bit(closer.readAllStandardError());
  EXPECT_EQ(closer.exitCode(), c.exitCode) << said.toStdString();
  // close-window returns only once the process has ended, either way.
  ASSERT_TRUE(window.waitForFinished(1000));
  if (c.killed) {
    EXPECT_EQ(window.exitStatus(), QProcess::CrashExit);
    EXPECT_TRUE(said.contains("killed")) << said.toStdString();
  } else {
    EXPECT_EQ(window.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(window.exitCode(), 0);
    EXPECT_TRUE(said.isEmpty()) << said.toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(Windows, CloseWindowTest,
                         ::testing::Values(CloserCase{0, 30, 0, false}, CloserCase{2, 30, 0, false},
                                           CloserCase{-1, 4, 1, true}));

}  // namespace
