#pragma once
// A top-level window whose fields are its components and whose methods are
// its event handlers. OnCreate runs once, after the window and every control
// exist and before the window is first shown. When it is first shown, a
// window that would not fit its screen's available area is moved and, where
// it is still too large, shrunk into it; one that fits keeps its stored place
// and size. The window manager's frame counts: once the manager has framed
// the window (its first exposure), the whole frame is fitted onto the
// screen again.

#include <QMargins>
#include <QWidget>
#include <functional>
#include <optional>

class TForm : public QWidget {
 public:
  explicit TForm(QWidget* parent = nullptr);

  std::function<void(QObject* sender)> OnCreate;

 protected:
  // A change of the user's locale: the decimal separator is read again.
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FitIntoScreen();
  // The frame's width on each side, as far as the platform knows it.
  QMargins FrameMargins() const;
  bool placed_ = false;
  QMargins fittedFrame_;                // the frame the last fit counted
  std::optional<QMargins> knownFrame_;  // as the window manager said before the first show
};
