#include "widgets/Form.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QShowEvent>
#include <algorithm>

#include "platform/RunTime.h"

TForm::TForm(QWidget* parent) : QWidget(parent) {}

void TForm::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LocaleChange) ReadDecimalSeparator();
  QWidget::changeEvent(event);
}

void TForm::showEvent(QShowEvent* event) {
  if (!placed_ && isWindow() && !event->spontaneous()) {
    placed_ = true;
    FitIntoScreen();
  }
  QWidget::showEvent(event);
}

void TForm::FitIntoScreen() {
  const QRect stored = frameGeometry();
  const QScreen* screen = QGuiApplication::screenAt(stored.center());
  if (screen == nullptr) screen = this->screen();
  if (screen == nullptr) return;
  const QRect area = screen->availableGeometry();
  // The frame's share, where the platform already knows it.
  const QSize frame = stored.size() - size();
  const QSize fits = (area.size() - frame).expandedTo(minimumSize());
  const QSize client = size().boundedTo(fits);
  const QSize outer = client + frame;
  const int x =
      std::clamp(stored.x(), area.left(), std::max(area.left(), area.right() + 1 - outer.width()));
  const int y =
      std::clamp(stored.y(), area.top(), std::max(area.top(), area.bottom() + 1 - outer.height()));
  if (client != size()) resize(client);
  if (QPoint(x, y) != stored.topLeft()) move(x, y);
}
