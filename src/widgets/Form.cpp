#include "widgets/Form.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QShowEvent>
#include <QWindow>
#include <algorithm>
#include <cmath>

#include "platform/RunTime.h"
#include "widgets/WindowFrame.h"

TForm::TForm(QWidget* parent) : QWidget(parent) {}

void TForm::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LocaleChange) ReadDecimalSeparator();
  QWidget::changeEvent(event);
}

void TForm::showEvent(QShowEvent* event) {
  if (!placed_ && isWindow() && !event->spontaneous()) {
    placed_ = true;
    // Placed before it is mapped, with the frame the window manager will
    // give it where it says so beforehand.
    knownFrame_ = RequestFrameMargins(this);
    FitIntoScreen();
    // A window manager frames the window only once it is mapped; the frame
    // it chose is known by the window's first exposure.
    if (QWindow* handle = windowHandle()) handle->installEventFilter(this);
  }
  QWidget::showEvent(event);
}

bool TForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == windowHandle() && event->type() == QEvent::Expose) {
    const QMargins frame = FrameMargins();
    if (frame != fittedFrame_) FitIntoScreen();
  }
  return QWidget::eventFilter(watched, event);
}

QMargins TForm::FrameMargins() const {
  const QWindow* handle = windowHandle();
  const QMargins reported = handle != nullptr ? handle->frameMargins() : QMargins();
  if (!knownFrame_) return reported;
  // The toolkit rounds the frame to whole window pixels; the window
  // manager's own answer is rounded up, so the larger of the two holds it.
  const QMargins& known = *knownFrame_;
  return QMargins(std::max(known.left(), reported.left()), std::max(known.top(), reported.top()),
                  std::max(known.right(), reported.right()),
                  std::max(known.bottom(), reported.bottom()));
}

void TForm::FitIntoScreen() {
  const QMargins frame = FrameMargins();
  const QRect stored = geometry() + frame;
  const QScreen* screen = QGuiApplication::screenAt(stored.center());
  if (screen == nullptr) screen = this->screen();
  if (screen == nullptr) return;
  QRect area = screen->availableGeometry();
  // The window manager's frame, where it is known: the whole of it, title
  // bar included, goes onto the screen. At a fractional scale the frame's
  // width in device pixels need not be a whole number of window pixels, so
  // one window pixel on each side is kept free for the rounding.
  fittedFrame_ = frame;
  const qreal ratio = devicePixelRatioF();
  if (frame != QMargins() && ratio != std::floor(ratio)) area -= QMargins(1, 1, 1, 1);
  const QSize frameSize(frame.left() + frame.right(), frame.top() + frame.bottom());
  const QSize fits = (area.size() - frameSize).expandedTo(minimumSize());
  const QSize client = size().boundedTo(fits);
  const QSize outer = client + frameSize;
  const int x =
      std::clamp(stored.x(), area.left(), std::max(area.left(), area.right() + 1 - outer.width()));
  const int y =
      std::clamp(stored.y(), area.top(), std::max(area.top(), area.bottom() + 1 - outer.height()));
  // Placed by its client area: the toolkit learns the frame only once the
  // window manager has mapped the window, so a frame position given before
  // would be taken as the client's.
  const QRect placed(QPoint(x + frame.left(), y + frame.top()), client);
  if (placed != geometry()) setGeometry(placed);
}
