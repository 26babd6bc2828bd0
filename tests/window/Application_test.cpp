// The application object: the error box's text, the guard that keeps every
// exception out of Qt's event loop, and what it reads from the environment.

#include "widgets/Application.h"

#include <gtest/gtest.h>

#include <QEvent>
#include <QMessageBox>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QTimer>
#include <stdexcept>
#include <string>
#include <vector>

#include "ModalDriver.h"
#include "platform/Exceptions.h"
#include "platform/RunTime.h"
#include "widgets/Form.h"

namespace {

// The last byte decides: one that sorts after "." (46) gets a full stop, and "." itself or
// anything below it stays as it is. So "/" (47) and ":" (58) gain one, while "-" (45), "," (44),
// ")" (41) and "!" (33) do not. The byte must be compared unsigned: the final 0xA9 of the accented
// word is 169, but would be negative as a signed char. An empty message stays empty.
TEST(ErrorBoxText, AppendsAFullStopAfterCharactersAboveIt) {
  struct TextCase {
    const char* message;
    const char* shown;
  };
  const TextCase cases[] = {
      {"", ""},
      {"Disk full", "Disk full."},
      {"I/O error 28", "I/O error 28."},
      {"path/", "path/."},
      {"time:", "time:."},
      {"caf\xC3\xA9", "caf\xC3\xA9."},  // bytes above 127 sort after "."
      {"Done.", "Done."},
      {"(see above)", "(see above)"},
      {"Stop!", "Stop!"},
      {"'x'", "'x'"},
      {"a,", "a,"},
      {"a-", "a-"},
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(ErrorBoxText(c.message), c.shown) << "message \"" << c.message << "\"";
  }
}

// Guard must return normally after each throw, or the next call would not run and the count of
// four would fail. The int covers what is not derived from std::exception, and has no message of
// its own to show.
TEST(Application, GuardShowsEveryKindOfErrorAndGoesOn) {
  ErrorBoxes boxes;
  Application->Guard([] { throw EConvertError("'q' is not a valid integer value"); });
  Application->Guard([] { throw std::runtime_error("Something broke"); });
  Application->Guard([] { throw std::bad_alloc(); });
  Application->Guard([] { throw 42; });
  ASSERT_EQ(boxes.texts.size(), 4u);
  EXPECT_EQ(boxes.texts[0], "'q' is not a valid integer value.");
  EXPECT_EQ(boxes.texts[1], "Something broke.");
  EXPECT_EQ(boxes.texts[2], "Out of memory.");
  EXPECT_EQ(boxes.texts[3], "Unknown error.");
  for (const std::string& caption : boxes.captions) EXPECT_EQ(caption, "Glyphloom");
}

// What an error box showed while it was open.
struct ShownBox {
  std::string text;
  QRect frame, area;
  // Width of the view's viewport, and the width the laid-out text takes; the text fits sideways
  // while the second is not larger.
  int textWidth = 0, usedWidth = 0;
  bool scrolls = false;
  // Lines of the first text block after wrapping; 0 means no box was looked at.
  int lines = 0;
};

// The driver has to exist before ShowException, since the box is examined and closed while that
// call is still running. If no message box with a "messageText" view turns up, the result keeps
// its defaults and the callers' checks fail.
ShownBox ShowAndLook(const std::string& message) {
  ShownBox shown;
  ModalDriver driver([&](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    auto* view = w->findChild<QTextEdit*>("messageText");
    if (box != nullptr && view != nullptr) {
      shown.text = box->text().toStdString();
      shown.frame = box->frameGeometry();
      shown.area = box->screen()->availableGeometry();
      shown.textWidth = view->viewport()->width();
      // Rounded up, so that even a fraction of a pixel too much counts as overflow.
      shown.usedWidth = qCeil(view->document()->idealWidth());
      shown.scrolls = view->document()->size().height() > view->viewport()->height();
      const QTextLayout* layout = view->document()->firstBlock().layout();
      shown.lines = layout != nullptr ? layout->lineCount() : 0;
    }
    // Outside the condition, so that an unexpected widget is closed too and cannot hold up the
    // test.
    w->close();
  });
  Application->ShowException(message);
  return shown;
}

TEST(ErrorBox, ShowsALongMessageWholeInsideTheScreen) {
  const std::string folders = [] {
    std::string path;
    for (int i = 0; i < 30; ++i) path += "/very long folder " + std::to_string(i);
    return path;
  }();
  const struct {
    const char* what;
    std::string message;
  } cases[] = {
      {"a path without a break", "Cannot create file /" + std::string(400, 'x') + ".bmp"},
      {"a path of many folders", "Cannot create file " + folders + "/atlas.bmp"},
      {"an invalid size text", "'" + std::string(300, '7') + " 1' is not a valid integer value"},
  };
  for (const auto& c : cases) {
    const ShownBox shown = ShowAndLook(c.message);
    EXPECT_EQ(shown.text, ErrorBoxText(c.message)) << c.what;
    EXPECT_TRUE(shown.area.contains(shown.frame)) << c.what;
    EXPECT_LE(shown.usedWidth, shown.textWidth) << c.what;
    EXPECT_FALSE(shown.scrolls) << c.what;
    // More than one line shows that the text was really wrapped, even where a long run has no
    // space to break at.
    EXPECT_GT(shown.lines, 1) << c.what;
  }
}

// The message is 24 + 60 + 10 = 94 characters, 95 with the added full stop, and must widen the box
// instead of wrapping.
TEST(ErrorBox, GrowsToShowAMessageThatFitsTheScreenOnOneLine) {
  const std::string message = "Cannot create file /tmp/" + std::string(60, 'y') + "/atlas.bmp";
  const ShownBox shown = ShowAndLook(message);
  EXPECT_EQ(shown.lines, 1);
  EXPECT_TRUE(shown.area.contains(shown.frame));
}

// An object whose event handler throws, as no handler of the program may let
// happen: the application object still catches it before Qt sees it.
class Throwing : public QObject {
 protected:
  bool event(QEvent* e) override {
    if (e->type() == QEvent::User) throw EOutOfResources();
    return QObject::event(e);
  }
};

TEST(Application, ErrorsEscapingAnEventNeverReachQt) {
  ErrorBoxes boxes;
  Throwing target;
  QEvent sent(QEvent::User);
  QCoreApplication::sendEvent(&target, &sent);
  // A posted event belongs to Qt, which deletes it, so it comes from the heap; the sent one stays
  // on the stack. The posted one is delivered only by processEvents, so both ways of delivery are
  // tried.
  QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
  QCoreApplication::processEvents();
  ASSERT_EQ(boxes.texts.size(), 2u);
  EXPECT_EQ(boxes.texts[0], "Out of system resources.");
  EXPECT_EQ(boxes.texts[1], "Out of system resources.");
}

TEST(Application, ReadsTheDecimalSeparatorAgainWhenTheLocaleChanges) {
  // A marker that the handler has to overwrite; left alone, it would still be there at the check.
  DecimalSeparator = '#';
  QEvent change(QEvent::LocaleChange);
  QCoreApplication::sendEvent(Application, &change);
  EXPECT_NE(DecimalSeparator, '#');
}

TEST(Application, KeepsNoSettingsBetweenRuns) {
  // Where Qt's dialogs would keep their folders and custom colours.
  QSettings qtDialogs(QSettings::UserScope, "QtProject");
  qtDialogs.setValue("probe", 1);
  // setValue only changes the copy in memory; sync tries to write it out and sets the status
  // checked next.
  qtDialogs.sync();
  EXPECT_NE(qtDialogs.status(), QSettings::NoError);
  EXPECT_FALSE(qtDialogs.isWritable());
}

// A window whose creation handler fails, created as the program creates its
// window.
class TFailingForm : public TForm {
 public:
  // The caller's pointer is set before the handler can run, so the test can reach the form
  // although its creation handler throws.
  explicit TFailingForm(TFailingForm*& self) {
    self = this;
    OnCreate = [](QObject*) { throw EConvertError("'' is not a valid integer value"); };
  }
};

TEST(Application, AnErrorInTheCreationHandlerIsShownAndTheWindowStillRuns) {
  TFailingForm* form = nullptr;
  {
    ErrorBoxes boxes;
    Application->CreateForm(form);
    ASSERT_EQ(boxes.texts, std::vector<std::string>{"'' is not a valid integer value."});
  }
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(Application->MainForm(), form);
  EXPECT_FALSE(form->isVisible());  // shown only by Run

  // The message loop runs with the window shown; closing it ends the loop
  // with exit code 0.
  bool shownInLoop = false;
  // Queued now but fired only once Run processes events, so it sees the window as the loop has it.
  // Without the close, Run would not return.
  QTimer::singleShot(0, form, [&] {
    shownInLoop = form->isVisible();
    form->close();
  });
  EXPECT_EQ(Application->Run(), 0);
  EXPECT_TRUE(shownInLoop);
}

TEST(Program, SaysInOneLineThatItHasNoDisplay) {
  QProcess program;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // QT_QPA_PLATFORM goes as well, since it could select a platform that needs no display.
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(name);
  program.setProcessEnvironment(env);
  program.start(GLYPHLOOM_EXECUTABLE, {});
  ASSERT_TRUE(program.waitForFinished(60000));
  // Rules out an abort, which is how Qt itself ends when no platform plugin can start; the exit
  // code means something only after a normal exit.
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 1);
  const QString err = QString::fromUtf8(program.readAllStandardError());
  EXPECT_EQ(err.count('\n'), 1) << err.toStdString();
  EXPECT_TRUE(err.contains("display")) << err.toStdString();
}

}  // namespace
