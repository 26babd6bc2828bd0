#pragma once
// The font chooser: face (a typed name need not exist), style, size in points,
// the effects strike-out and underline, a colour list of the 16 standard
// colours, a script list of the code pages that the face covers, and a sample.
//
// It opens on Font. On OK, Font takes the chosen face, the height of the
// chosen size at PixelsPerInch and the chosen style; the chosen script only
// when another face was chosen (names compared without regard to case) or a
// script was picked from the list; the chosen colour only when a colour was
// picked from the list. On Cancel nothing changes.

#include <string>
#include <vector>

#include "platform/Font.h"

class QWidget;

class TFontDialog {
 public:
  TFont Font;

  // Shows the chooser modal over the application; true on OK.
  bool Execute(QWidget* owner = nullptr);
};

// The character sets whose code pages the face `faceName` (or the face that
// stands in for it) covers, in the order of the script list.
std::vector<TFontCharset> ScriptsOfFace(const std::string& faceName);

// The name of a character set in the script list ("Western", "Cyrillic", ...).
const char* ScriptName(TFontCharset charset);
