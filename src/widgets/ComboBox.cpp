#include "widgets/ComboBox.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWheelEvent>
#include <limits>

#include "widgets/Qt.h"

std::optional<char> TypedCharacter(const QKeyEvent& event) {
  switch (event.key()) {
    case Qt::Key_Delete:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      return std::nullopt;
    default:
      break;
  }
  const Qt::KeyboardModifiers mods = event.modifiers();
  if ((mods & Qt::ControlModifier) && !(mods & Qt::AltModifier) && event.key() >= Qt::Key_A &&
      event.key() <= Qt::Key_Z) {
    return static_cast<char>(event.key() - Qt::Key_A + 1);
  }
  const QString text = event.text();
  if (text.isEmpty()) return std::nullopt;
  const char16_t unit = text.at(0).unicode();
  return unit <= 0xFF ? static_cast<char>(unit) : '?';
}

TComboBox::TComboBox(QWidget* parent) : QComboBox(parent) {
  setEditable(true);
  setInsertPolicy(QComboBox::NoInsert);
  // The wheel does not take the focus: it turns only a box the user is in.
  setFocusPolicy(Qt::StrongFocus);
  lineEdit()->setMaxLength(std::numeric_limits<int>::max());
  // A typed beginning of an item is completed to that item.
  completer()->setCompletionMode(QCompleter::InlineCompletion);
  completer()->setCaseSensitivity(Qt::CaseInsensitive);
  connect(lineEdit(), &QLineEdit::textChanged, this, [this] { TextChanged(); });
  connect(this, &QComboBox::activated, this, [this] { ItemChosen(); });
}

std::string TComboBox::Text() const {
  return FromQString(currentText());
}

void TComboBox::SetText(const std::string& text) {
  setEditText(ToQString(text));
}

void TComboBox::TextChanged() {
  textChangedSinceAction_ = true;
  Change();
}

void TComboBox::ItemChosen() {
  // Choosing the item already shown changes no text but is still a change.
  if (!textChangedSinceAction_) Change();
  textChangedSinceAction_ = false;
}

void TComboBox::Change() {
  if (OnChange) OnChange(this);
}

void TComboBox::showPopup() {
  textChangedSinceAction_ = false;
  QComboBox::showPopup();
  // The list opens on the item that the box shows, not on the last choice;
  // on none when the text is no item.
  const int shown = findText(currentText(), Qt::MatchExactly);
  view()->setCurrentIndex(shown >= 0 ? model()->index(shown, modelColumn(), rootModelIndex())
                                     : QModelIndex());
}

void TComboBox::wheelEvent(QWheelEvent* event) {
  if (!hasFocus()) {
    event->ignore();
    return;
  }
  textChangedSinceAction_ = false;
  QComboBox::wheelEvent(event);
}

void TComboBox::keyPressEvent(QKeyEvent* event) {
  textChangedSinceAction_ = false;
  const std::optional<char> typed = OnKeyPress ? TypedCharacter(*event) : std::nullopt;
  if (!typed) {
    QComboBox::keyPressEvent(event);
    return;
  }
  char key = *typed;
  OnKeyPress(this, key);
  if (key == 0) {
    event->accept();
    return;
  }
  if (key == *typed) {
    QComboBox::keyPressEvent(event);
    return;
  }
  QKeyEvent replaced(event->type(), 0, event->modifiers() & ~Qt::ControlModifier,
                     QString(QChar(static_cast<unsigned char>(key))), event->isAutoRepeat());
  QComboBox::keyPressEvent(&replaced);
  event->setAccepted(replaced.isAccepted());
}

void TComboBox::inputMethodEvent(QInputMethodEvent* event) {
  if (!OnKeyPress || event->commitString().isEmpty()) {
    QComboBox::inputMethodEvent(event);
    return;
  }
  // Text composed by an input method is typed, one character after another.
  QString kept;
  for (const QChar c : event->commitString()) {
    char key = c.unicode() <= 0xFF ? static_cast<char>(c.unicode()) : '?';
    OnKeyPress(this, key);
    if (key != 0) kept += QChar(static_cast<unsigned char>(key));
  }
  QInputMethodEvent filtered(event->preeditString(), event->attributes());
  filtered.setCommitString(kept, event->replacementStart(), event->replacementLength());
  QComboBox::inputMethodEvent(&filtered);
}
