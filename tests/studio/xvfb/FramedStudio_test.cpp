// The studio's window under a window manager (openbox) on the screen of the
// run, at its scale (QT_SCALE_FACTOR): the whole frame, title bar included,
// lies within the screen, and the window is at least as large as its
// layout needs, so no control is cut off.

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QMenuBar>
#include <QStatusBar>
#include <QTest>

#include "XDisplay.h"
#include "studio/StudioWindow.h"

namespace {

constexpr int kPatienceMs = 60000;

TEST(FramedStudioTest, TheWholeFrameIsOnTheScreenAndNothingIsCutOff) {
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  XDisplay display;
  ASSERT_TRUE(display.Connected());
  ASSERT_TRUE(QTest::qWaitFor([&] { return display.WindowManagerRunning(); }, kPatienceMs))
      << "no window manager came up on the display";

  TStudioWindow window;
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, kPatienceMs));
  const auto client = static_cast<xcb_window_t>(window.winId());
  const QRect screen(QPoint(0, 0), display.ScreenSize());

  // In the screen's own pixels, as the window manager placed and framed it.
  QRect outer;
  const auto placed = [&] {
    QApplication::processEvents();
    const std::optional<QMargins> frame = display.FrameExtents(client);
    if (!frame || frame->top() == 0) return false;
    outer = QRect(display.Origin(client), display.Size(client)) + *frame;
    return screen.contains(outer);
  };
  EXPECT_TRUE(QTest::qWaitFor(placed, kPatienceMs))
      << "frame " << outer.x() << "," << outer.y() << " " << outer.width() << "x" << outer.height()
      << " on a screen of " << screen.width() << "x" << screen.height();

  // Not squeezed below what its layout needs: the menu, the views and the
  // status line all lie inside the window.
  const QSize needed = window.minimumSizeHint();
  EXPECT_GE(window.width(), needed.width()) << "needs " << needed.width();
  EXPECT_GE(window.height(), needed.height()) << "needs " << needed.height();
  const QRect inside = window.rect();
  for (QWidget* part : {static_cast<QWidget*>(window.menuBar()), window.centralWidget(),
                        static_cast<QWidget*>(window.statusBar())}) {
    EXPECT_TRUE(inside.contains(part->geometry()))
        << part->metaObject()->className() << " at " << part->y() << " height " << part->height()
        << " in a window of height " << window.height();
  }
}

}  // namespace
