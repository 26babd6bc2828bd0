// The image control: the bitmap at natural size at the top left, one bitmap
// pixel per device pixel at any scale, the panel colour elsewhere, and a
// repaint after every change of the bitmap. Also run with QT_SCALE_FACTOR=2.

#include "widgets/Image.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QPixmap>
#include <QTest>

#include "platform/Color.h"
#include "widgets/Qt.h"

namespace {

// A picture without symmetry: every pixel its own colour.
std::uint32_t Pattern(int x, int y) {
  return 0xFF000000u | ((x * 0x0901u) ^ (y * 0x110300u));
}

class ImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    image.resize(40, 30);
    TBitmap& bitmap = image.Picture.Bitmap;
    bitmap.SetSize(25, 17);
    for (int y = 0; y < bitmap.Height(); ++y) {
      for (int x = 0; x < bitmap.Width(); ++x) bitmap.ScanLine(y)[x] = Pattern(x, y);
    }
  }

  TImage image;
};

TEST_F(ImageTest, ShowsTheBitmapPixelForPixelAtTheTopLeft) {
  if (qEnvironmentVariable("QT_SCALE_FACTOR") == "2") {
    ASSERT_EQ(image.devicePixelRatioF(), 2.0);
  }
  const QImage shown = image.grab().toImage().convertToFormat(QImage::Format_RGB32);
  const qreal ratio = image.devicePixelRatioF();
  ASSERT_EQ(shown.width(), qRound(40 * ratio));
  ASSERT_EQ(shown.height(), qRound(30 * ratio));
  const QRgb face = ToQColor(clBtnFace).rgb();
  for (int y = 0; y < shown.height(); ++y) {
    for (int x = 0; x < shown.width(); ++x) {
      const QRgb expected = (x < 25 && y < 17) ? Pattern(x, y) : face;
      ASSERT_EQ(shown.pixel(x, y), expected) << x << "," << y;
    }
  }
}

TEST_F(ImageTest, ClipsABitmapLargerThanTheControl) {
  image.Picture.Bitmap.SetSize(300, 200);
  const QImage shown = image.grab().toImage().convertToFormat(QImage::Format_RGB32);
  const TBitmap& bitmap = image.Picture.Bitmap;
  for (int y = 0; y < shown.height(); ++y) {
    for (int x = 0; x < shown.width(); ++x) {
      ASSERT_EQ(shown.pixel(x, y), bitmap.ScanLine(y)[x]) << x << "," << y;
    }
  }
}

// Counts the paints of a widget.
class PaintCounter : public QObject {
 public:
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

TEST_F(ImageTest, RepaintsAfterEveryChangeOfTheBitmap) {
  image.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&image));
  QApplication::processEvents();
  PaintCounter counter;
  image.installEventFilter(&counter);

  TCanvas& canvas = image.Picture.Bitmap.Canvas();
  canvas.Brush.Color = clRed;
  canvas.FillRect(TRect{0, 0, 5, 5});
  QApplication::processEvents();
  EXPECT_GE(counter.paints, 1);

  const int afterPixels = counter.paints;
  image.Picture.Bitmap.SetSize(10, 10);
  QApplication::processEvents();
  EXPECT_GT(counter.paints, afterPixels);
  image.removeEventFilter(&counter);
}

}  // namespace
