#pragma once
// An editable drop-down list. OnChange reports every change of its text: an
// edit (keystroke, deletion, paste, completion) and every choice of an item
// from the list, also of the item that is already shown. OnKeyPress sees each
// character typed into it before the edit field does; setting it to 0 drops
// the key.

#include <QComboBox>
#include <functional>
#include <optional>
#include <string>

class QKeyEvent;

// The character that a key press types, as the byte a key-press handler sees:
// none for keys that type nothing (Delete, arrows, function keys, Tab), the
// control code for Ctrl with a letter, '?' for a character beyond one byte.
std::optional<char> TypedCharacter(const QKeyEvent& event);

class TComboBox : public QComboBox {
 public:
  explicit TComboBox(QWidget* parent = nullptr);

  std::string Text() const;
  void SetText(const std::string& text);

  std::function<void(QObject* sender)> OnChange;
  std::function<void(QObject* sender, char& key)> OnKeyPress;

  void showPopup() override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;

 private:
  void TextChanged();
  void ItemChosen();
  void Change();

  // Whether the text changed since the last user action that may choose an
  // item; a choice that changed the text has already been reported.
  bool textChangedSinceAction_ = false;
};
