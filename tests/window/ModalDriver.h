#pragma once
// Drives modal dialogs while they are open: a handler opens a dialog and waits
// in its own event loop; a timer in that loop finds the dialog and acts on it
// as the user would.

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

// Runs `act` on each modal window that opens while the driver lives, once per
// window, in the order they open.
class ModalDriver {
 public:
  explicit ModalDriver(std::function<void(QWidget*)> act) : act_(std::move(act)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start(5);
  }

  int Seen() const { return seen_; }

 private:
  void Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || modal == last_ || !modal->isVisible()) return;
    last_ = modal;
    ++seen_;
    // Acts from a timer of its own, so that this one can drive a dialog that
    // the action opens in turn.
    QTimer::singleShot(0, modal, [this, target = QPointer<QWidget>(modal)] {
      if (target) act_(target);
    });
  }

  std::function<void(QWidget*)> act_;
  QTimer timer_;
  QPointer<QWidget> last_;
  int seen_ = 0;
};

// Answers every error box that opens while it lives with OK and keeps its text.
class ErrorBoxes {
 public:
  ErrorBoxes()
      : driver_([this](QWidget* w) {
          auto* box = qobject_cast<QMessageBox*>(w);
          if (box == nullptr || box->objectName() != "errorBox") {
            others_.push_back(w->objectName().toStdString());
            w->close();
            return;
          }
          texts.push_back(box->text().toStdString());
          captions.push_back(box->windowTitle().toStdString());
          icons.push_back(box->icon());
          buttons.push_back(static_cast<int>(box->buttons().size()));
          box->button(QMessageBox::Ok)->click();
        }) {}

  std::vector<std::string> texts;
  std::vector<std::string> captions;
  std::vector<QMessageBox::Icon> icons;
  std::vector<int> buttons;

  // Modal windows other than error boxes, closed unanswered.
  const std::vector<std::string>& Others() const { return others_; }

 private:
  ModalDriver driver_;
  std::vector<std::string> others_;
};
