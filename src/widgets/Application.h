#pragma once
// The application object: the program's title, its forms, the message loop,
// and the one place where an error that escaped a handler is shown.
//
// Qt must never see an exception. Every handler that the window connects runs
// inside Guard(), which hands an escaping exception to HandleException(); the
// override of notify() is the last net for anything thrown elsewhere in an
// event.

#include <QApplication>
#include <memory>
#include <string>
#include <vector>

class TForm;

// The text of the error box for `message`: a "." is appended when the message
// is not empty and its last byte sorts after ".".
std::string ErrorBoxText(std::string message);

class TApplication : public QApplication {
 public:
  TApplication(int& argc, char** argv);
  ~TApplication() override;

  // Names the program; the caption of every error box.
  std::string Title;

  // Reads what the program takes from the environment once at start-up: the
  // screen's pixels per inch and the decimal separator.
  void Initialize();

  // Creates a form of class T. The form's constructor stores itself in
  // `reference` before it builds its controls; the form's creation handler runs
  // after every control has its settings. The first form becomes the main form.
  template <class T>
  void CreateForm(T*& reference) {
    forms_.emplace_back(new T(reference));
    if (mainForm_ == nullptr) mainForm_ = reference;
    DoCreate(*reference);
  }

  // Runs the creation handler of a form that has all its controls; an error
  // in it is shown like any other, and the form stays.
  void DoCreate(TForm& form);

  TForm* MainForm() const { return mainForm_; }

  // Shows the main form and runs the message loop until it is closed.
  int Run();

  // Shows the error that is being handled (call from a catch block only).
  void HandleException();
  // The error box: the message by the full-stop rule, the title as caption, a
  // stop icon and one OK button, modal to the whole application.
  void ShowException(const std::string& message);

  // Runs `handler`; an exception that escapes it is shown in the error box.
  template <class F>
  void Guard(F&& handler) noexcept {
    try {
      handler();
    } catch (...) {
      HandleException();
    }
  }

  bool notify(QObject* receiver, QEvent* event) override;

 protected:
  bool event(QEvent* event) override;

 private:
  std::vector<std::unique_ptr<TForm>> forms_;
  TForm* mainForm_ = nullptr;
};

// The program's one application object.
extern TApplication* Application;

// The screen's pixels per inch in device pixels (atlas pixels are device
// pixels), 96 without a screen.
int ScreenPixelsPerInch();
