#pragma once
// Conversions between the program's own values and Qt's.

#include <QColor>
#include <QString>
#include <cstddef>
#include <string>

#include "platform/Color.h"

// A colour value, system colours resolved.
inline QColor ToQColor(TColor color) {
  const TColor rgb = ColorToRGB(color);
  return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
}

// The plain colour value 0x00BBGGRR of a Qt colour.
inline TColor FromQColor(const QColor& color) {
  return static_cast<TColor>(color.red()) | static_cast<TColor>(color.green()) << 8 |
         static_cast<TColor>(color.blue()) << 16;
}

// The program's texts are byte strings in the system's encoding (UTF-8 here).
inline QString ToQString(const std::string& text) {
  return QString::fromStdString(text);
}
inline std::string FromQString(const QString& text) {
  return text.toStdString();
}

// The longest beginning of `text` that holds at most `maxBytes` bytes and
// ends after a whole character: a limit in bytes never leaves half of a
// multi-byte character behind.
inline std::string WholeCharacters(const std::string& text, std::size_t maxBytes) {
  if (text.size() <= maxBytes) return text;
  std::size_t end = maxBytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}
