#pragma once
// The standard controls of the window that need nothing beyond Qt's own.

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

// A push button that Enter presses as Space does.
class TButton : public QPushButton {
 public:
  using QPushButton::QPushButton;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

using TGroupBox = QGroupBox;
using TLabel = QLabel;
using TCheckBox = QCheckBox;
using TMemo = QPlainTextEdit;
