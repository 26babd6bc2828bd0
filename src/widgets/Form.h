#pragma once
// A top-level window whose fields are its components and whose methods are
// its event handlers. OnCreate runs once, after the window and every control
// exist and before the window is first shown. When it is first shown, a
// window that would not fit its screen's available area is moved and, where
// it is still too large, shrunk into it; one that fits keeps its stored place
// and size.

#include <QWidget>
#include <functional>

class TForm : public QWidget {
 public:
  explicit TForm(QWidget* parent = nullptr);

  std::function<void(QObject* sender)> OnCreate;

 protected:
  // A change of the user's locale: the decimal separator is read again.
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void FitIntoScreen();
  bool placed_ = false;
};
