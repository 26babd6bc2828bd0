/*
 * The setter only stores the colour and schedules a repaint, painting resolves it, and presses go
 * to the callback if one is set.
 */
#include "widgets/Shape.h"

#include <QMouseEvent>
#include <QPainter>

#include "widgets/Qt.h"

TShape::TShape(QWidget* parent) : QWidget(parent) {}

void TShape::SetBrushColor(TColor color) {
  brushColor_ = color;
  update();
}

void TShape::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), ToQColor(brushColor_));
  painter.setPen(Qt::black);
  // The outline covers one pixel more than the rectangle's width and height.
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TShape::mousePressEvent(QMouseEvent* event) {
  event->accept();
  if (OnMouseDown) {
    const QPoint at = event->position().toPoint();
    OnMouseDown(this, event->button(), event->modifiers(), at.x(), at.y());
  }
}
