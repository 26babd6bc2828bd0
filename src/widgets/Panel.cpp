#include "widgets/Panel.h"

#include <QPaintEvent>
#include <QPainter>

#include "platform/Color.h"
#include "widgets/Qt.h"

TPanel::TPanel(QWidget* parent) : QWidget(parent) {}

void TPanel::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.fillRect(event->rect(), ToQColor(clBtnFace));
  const QColor light = ToQColor(clSystemColor | 20);  // button highlight
  const QColor dark = ToQColor(clSystemColor | 16);   // button shadow
  // One bevel: `topLeft` on the top and left edges, `bottomRight` on the
  // others, `inset` pixels inside the panel's edge.
  const auto bevel = [&](int inset, const QColor& topLeft, const QColor& bottomRight) {
    const int l = inset, t = inset, r = width() - 1 - inset, b = height() - 1 - inset;
    painter.setPen(topLeft);
    painter.drawLine(l, t, r, t);
    painter.drawLine(l, t, l, b);
    painter.setPen(bottomRight);
    painter.drawLine(l, b, r, b);
    painter.drawLine(r, t, r, b);
  };
  bevel(0, light, dark);
  bevel(1, dark, light);
}
