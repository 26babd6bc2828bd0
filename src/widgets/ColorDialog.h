#pragma once
// The colour chooser. It opens with its own remembered colour (black at first)
// and, on OK, remembers the chosen colour and the custom colours defined in it
// for the rest of the run; on Cancel nothing changes.

#include <QColor>
#include <array>

#include "platform/Color.h"

class QWidget;

class TColorDialog {
 public:
  TColor Color = clBlack;
  std::array<QColor, 16> CustomColors;

  TColorDialog();
  // Shows the chooser modal over the application; true on OK.
  bool Execute(QWidget* owner = nullptr);
};
