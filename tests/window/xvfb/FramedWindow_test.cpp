// The window under a window manager (openbox) on a 1920 x 1080 screen, at
// the scale of the run (QT_SCALE_FACTOR): its whole frame, title bar
// included, lies on the screen; the controls keep their laid-out places and
// sizes; where the client area is smaller than the laid-out one, the atlas
// view scrolls over the image's laid-out size.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWindow>

#include "WindowFixture.h"
#include "XDisplay.h"

namespace {

constexpr int kPatienceMs = 60000;

class FramedWindowTest : public WindowTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    ASSERT_TRUE(display_.Connected());
    ASSERT_TRUE(QTest::qWaitFor([&] { return display_.WindowManagerRunning(); }, kPatienceMs))
        << "no window manager came up on the display";
    WindowTest::SetUp();
  }

  XDisplay display_;
};

TEST_F(FramedWindowTest, TheWholeFrameIsOnTheScreenAndTheAtlasViewScrolls) {
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form, kPatienceMs));
  const auto client = static_cast<xcb_window_t>(form->winId());
  const QRect screen(QPoint(0, 0), display_.ScreenSize());

  // In the screen's own pixels, as the window manager placed it.
  QRect outer;
  const auto placed = [&] {
    QApplication::processEvents();
    const std::optional<QMargins> frame = display_.FrameExtents(client);
    if (!frame || frame->top() == 0) return false;
    outer = QRect(display_.Origin(client), display_.Size(client)) + *frame;
    return screen.contains(outer);
  };
  EXPECT_TRUE(QTest::qWaitFor(placed, kPatienceMs))
      << "frame " << outer.x() << "," << outer.y() << " " << outer.width() << "x" << outer.height()
      << " on a screen of " << screen.width() << "x" << screen.height();

  // The group box's controls at their laid-out places, whatever the scale.
  EXPECT_EQ(form->GroupBox1->height(), 121);
  EXPECT_EQ(form->Button1->geometry(), QRect(8, 16, 75, 25));
  EXPECT_EQ(form->Button3->geometry(), QRect(344, 16, 75, 25));
  EXPECT_EQ(form->Memo1->geometry(), QRect(424, 8, 369, 105));

  // The image keeps at least its laid-out size; the view shows all of it,
  // scrolling where it is smaller.
  auto* view = form->findChild<QScrollArea*>("atlasView");
  ASSERT_NE(view, nullptr);
  const QSize shown = view->viewport()->size();
  EXPECT_GE(form->Image->width(), 797);
  EXPECT_GE(form->Image->height(), 524);
  EXPECT_EQ(view->horizontalScrollBar()->maximum(),
            std::max(0, form->Image->width() - shown.width()));
  EXPECT_EQ(view->verticalScrollBar()->maximum(),
            std::max(0, form->Image->height() - shown.height()));
  if (form->size() == QSize(801, 649)) {
    // Where the window fits at its laid-out size, nothing scrolls and the
    // image is exactly the laid-out size inside the panel's bevels.
    EXPECT_EQ(form->Image->size(), QSize(797, 524));
    EXPECT_EQ(form->Image->mapTo(form->Panel1, QPoint(0, 0)), QPoint(2, 2));
    EXPECT_FALSE(view->verticalScrollBar()->isVisible());
  } else {
    EXPECT_LT(form->height(), 649);
    EXPECT_TRUE(view->verticalScrollBar()->isVisible());
  }
  // At scale 1 the screen holds the window at its stored place.
  if (form->devicePixelRatioF() == 1) {
    EXPECT_EQ(form->size(), QSize(801, 649));
    EXPECT_EQ(outer.topLeft(), QPoint(192, 107));
  }
}

}  // namespace
