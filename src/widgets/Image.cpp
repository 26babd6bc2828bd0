#include "widgets/Image.h"

#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QtMath>

#include "platform/Color.h"
#include "widgets/Qt.h"

TImage::TImage(QWidget* parent) : QWidget(parent) {
  // Every pixel is painted here, nothing of the parent shows through.
  setAttribute(Qt::WA_OpaquePaintEvent);
  Picture.Bitmap.OnChange = [this] {
    const TBitmap& bitmap = Picture.Bitmap;
    const QSize size(bitmap.Width(), bitmap.Height());
    if (size != scheduledSize_) {
      scheduledSize_ = size;
      update();
      return;
    }
    // The rest of the control shows the button face as before.
    const qreal ratio = devicePixelRatioF();
    update(QRect(0, 0, qCeil(size.width() / ratio), qCeil(size.height() / ratio)));
  };
}

void TImage::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const QRect area = event->rect();
  const TBitmap& bitmap = Picture.Bitmap;
  const qreal ratio = devicePixelRatioF();

  // Painted in device pixels, so that one bitmap pixel covers one of them.
  if (ratio != 1) painter.scale(1 / ratio, 1 / ratio);
  const QRect deviceArea(
      QPoint(qFloor(area.left() * ratio), qFloor(area.top() * ratio)),
      QPoint(qCeil((area.right() + 1) * ratio) - 1, qCeil((area.bottom() + 1) * ratio) - 1));
  const QRect bitmapRect(0, 0, bitmap.Width(), bitmap.Height());
  const QRect shown = deviceArea & bitmapRect;
  if (!shown.isEmpty()) {
    // Wraps the pixels without copying them; only `shown` is read.
    const QImage image(reinterpret_cast<const uchar*>(bitmap.Bits()), bitmap.Width(),
                       bitmap.Height(), static_cast<qsizetype>(bitmap.Width()) * 4,
                       QImage::Format_RGB32);
    painter.drawImage(shown.topLeft(), image, shown);
  }
  // A redraw of the same size repaints the bitmap's area alone: nothing else.
  if (shown == deviceArea) return;
  const QColor face = ToQColor(clBtnFace);
  const QRegion rest = QRegion(deviceArea).subtracted(QRegion(shown));
  for (const QRect& r : rest) painter.fillRect(r, face);
}
