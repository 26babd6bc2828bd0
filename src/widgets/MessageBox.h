#pragma once
// The program's message boxes: the error box and the Yes/No question box.

#include <QMessageBox>
#include <string>

class QTextEdit;

inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// A message box that shows its whole text and caption. It is as wide as they
// need, up to the available area of its screen; there the text wraps at word
// boundaries and, for a word longer than a line, anywhere. It stands centred
// over its owner's window (over the screen without an owner), inside the
// screen. text() is the message as given.
class TMessageBox : public QMessageBox {
 public:
  TMessageBox(Icon icon, const QString& caption, const QString& text, QWidget* owner);

 protected:
  void showEvent(QShowEvent* event) override;
  bool event(QEvent* event) override;

 private:
  // Sizes and places the box once Qt has sized it for its own label.
  void Fit();

  QTextEdit* text_;
};

// The window that owns every message box: the application's main form, or,
// before there is one, the visible window of the program's own class.
QWidget* MessageOwner();

// Asks `text` under `caption`, owned by `owner`; no icon, Yes the default,
// Russian button texts. IDYES or IDNO.
int MessageBoxYesNo(QWidget* owner, const std::string& text, const std::string& caption);
