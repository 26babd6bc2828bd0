#include "studio/PagesView.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>

namespace {
constexpr int kMaxZoom = 16;
}

TPagesView::TPagesView(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleName("page");
}

void TPagesView::SetImage(const QImage& image) {
  image_ = image;
  update();
}

void TPagesView::SetZoom(int zoom) {
  zoom_ = std::clamp(zoom, 0, kMaxZoom);
  if (zoom_ == 0) offset_ = {};
  update();
}

double TPagesView::Scale() const {
  if (zoom_ > 0 || image_.isNull()) return std::max(zoom_, 1);
  return std::min(1.0 * width() / image_.width(), 1.0 * height() / image_.height());
}

void TPagesView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().window());
  if (image_.isNull()) return;
  const double scale = Scale();
  const QSizeF size(image_.width() * scale, image_.height() * scale);
  const QPointF origin = zoom_ == 0 ? QPointF((width() - size.width()) / 2, 0) : QPointF(offset_);
  const QRectF target(origin, size);
  // A chequer behind the page shows which pixels are transparent.
  painter.fillRect(target, QBrush(QColor(200, 200, 200), Qt::Dense4Pattern));
  painter.drawImage(target, image_);
}

void TPagesView::wheelEvent(QWheelEvent* event) {
  const int step = event->angleDelta().y() > 0 ? 1 : -1;
  SetZoom(zoom_ == 0 ? (step > 0 ? std::max(1, static_cast<int>(Scale()) + 1) : 0) : zoom_ + step);
  event->accept();
}

void TPagesView::keyPressEvent(QKeyEvent* event) {
  const int pan = 32;
  switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
      SetZoom(zoom_ == 0 ? std::max(1, static_cast<int>(Scale()) + 1) : zoom_ + 1);
      break;
    case Qt::Key_Minus:
      SetZoom(zoom_ - 1);
      break;
    case Qt::Key_0:
      SetZoom(0);
      break;
    case Qt::Key_1:
      SetZoom(1);
      break;
    case Qt::Key_Left:
      offset_.rx() += pan;
      update();
      break;
    case Qt::Key_Right:
      offset_.rx() -= pan;
      update();
      break;
    case Qt::Key_Up:
      offset_.ry() += pan;
      update();
      break;
    case Qt::Key_Down:
      offset_.ry() -= pan;
      update();
      break;
    default:
      QWidget::keyPressEvent(event);
  }
}

void TPagesView::mousePressEvent(QMouseEvent* event) {
  dragFrom_ = event->position().toPoint();
}

void TPagesView::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton) || zoom_ == 0) return;
  offset_ += event->position().toPoint() - dragFrom_;
  dragFrom_ = event->position().toPoint();
  update();
}
