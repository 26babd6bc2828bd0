#pragma once
// The standard controls of the window that need nothing beyond Qt's own.

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

using TGroupBox = QGroupBox;
using TButton = QPushButton;
using TLabel = QLabel;
using TCheckBox = QCheckBox;
using TMemo = QPlainTextEdit;
