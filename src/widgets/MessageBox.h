#pragma once
// The Yes/No question box: no icon, Yes the default, Russian button texts.

#include <string>

class QWidget;

inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// Asks `text` under `caption`, owned by `owner`; IDYES or IDNO.
int MessageBoxYesNo(QWidget* owner, const std::string& text, const std::string& caption);
