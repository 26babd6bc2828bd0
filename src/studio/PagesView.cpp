/*
 * Draws a page image with its glyph boxes and turns view points back into glyphs. Scale and Origin
 * define the mapping between page and view, and painting, ViewPoint and GlyphAt share it, so
 * boxes, hits and pixels stay aligned. A zoom of 0 means fit, where the scale follows the widget's
 * size and the pan offset is ignored. The setters store state and ask for a repaint, and
 * paintEvent draws from that state.
 */
#include "studio/PagesView.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QWheelEvent>
#include <algorithm>

namespace {
constexpr int kMaxZoom = 16;
}

TPagesView::TPagesView(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleName("page");
  // Without tracking, Qt sends moves only while a button is held, and hovering would never emit
  // Pointed.
  setMouseTracking(true);
}

void TPagesView::SetGlyphs(std::vector<TBMChar> glyphs) {
  glyphs_ = std::move(glyphs);
  update();
}

void TPagesView::SetOutlines(bool shown) {
  outlines_ = shown;
  update();
}

void TPagesView::Select(std::uint32_t id) {
  selected_ = id;
  update();
}

QPointF TPagesView::Origin() const {
  if (zoom_ != 0) return QPointF(offset_);
  // Fit centres the page across and keeps it at the top: a 100 pixel wide page at scale 2 in a 300
  // wide view starts at 50.
  return QPointF((width() - image_.width() * Scale()) / 2, 0);
}

QPointF TPagesView::ViewPoint(double x, double y) const {
  return Origin() + QPointF(x + 0.5, y + 0.5) * Scale();
}

const TBMChar* TPagesView::GlyphAt(QPointF at) const {
  if (image_.isNull()) return nullptr;
  const QPointF page = (at - Origin()) / Scale();
  for (const TBMChar& c : glyphs_) {
    // Boxes are half-open, so touching glyphs don't share an edge; 1.0 makes the sums in double.
    // The pointer returned is into glyphs_ and lasts until SetGlyphs.
    if (page.x() >= c.X && page.x() < 1.0 * c.X + c.Width && page.y() >= c.Y &&
        page.y() < 1.0 * c.Y + c.Height) {
      return &c;
    }
  }
  return nullptr;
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

void TPagesView::ZoomIn() {
  // From a fit scale of 2.4 this goes to 3, from 0.3 to 1.
  SetZoom(zoom_ == 0 ? std::max(1, static_cast<int>(Scale()) + 1) : zoom_ + 1);
}

void TPagesView::ZoomOut() {
  SetZoom(zoom_ - 1);
}

double TPagesView::Scale() const {
  // A null image has no width to divide by, so it counts as at least 1.
  if (zoom_ > 0 || image_.isNull()) return std::max(zoom_, 1);
  return std::min(1.0 * width() / image_.width(), 1.0 * height() / image_.height());
}

void TPagesView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().window());
  if (image_.isNull()) return;
  const double scale = Scale();
  const QSizeF size(image_.width() * scale, image_.height() * scale);
  const QPointF origin = Origin();
  const QRectF target(origin, size);
  // A chequer behind the page shows which pixels are transparent.
  painter.fillRect(target, QBrush(QColor(200, 200, 200), Qt::Dense4Pattern));
  painter.drawImage(target, image_);
  auto box = [&](const TBMChar& c) {
    return QRectF(origin + QPointF(c.X, c.Y) * scale, QSizeF(c.Width, c.Height) * scale);
  };
  if (outlines_) {
    painter.setPen(QPen(QColor(0, 160, 255, 160), 0));
    for (const TBMChar& c : glyphs_) painter.drawRect(box(c));
  }
  for (const TBMChar& c : glyphs_) {
    // Id 0 stands for no selection, so a glyph with that id is never marked.
    if (c.Id != selected_ || selected_ == 0) continue;
    painter.setPen(QPen(QColor(255, 64, 0), 2));
    painter.drawRect(box(c));
  }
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
      ZoomIn();
      break;
    case Qt::Key_Minus:
      ZoomOut();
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
  if (const TBMChar* c = GlyphAt(event->position()); c != nullptr) {
    Select(c->Id);
    emit Pointed(c->Id, true);
  }
}

void TPagesView::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton)) {
    if (const TBMChar* c = GlyphAt(event->position()); c != nullptr) emit Pointed(c->Id, false);
    return;
  }
  if (zoom_ == 0) return;
  offset_ += event->position().toPoint() - dragFrom_;
  // Moving the start along makes each event add only its own step: from 10 to 15 to 18 adds 5,
  // then 3.
  dragFrom_ = event->position().toPoint();
  update();
}
