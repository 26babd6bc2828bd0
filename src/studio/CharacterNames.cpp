#include "studio/CharacterNames.h"

#include <unicode/uchar.h>

#include <array>

namespace {

QString NameOf(char32_t code, UCharNameChoice choice) {
  // The longest name in Unicode is under 100 characters.
  std::array<char, 128> name{};
  UErrorCode error = U_ZERO_ERROR;
  const int32_t length = u_charName(static_cast<UChar32>(code), choice, name.data(),
                                    static_cast<int32_t>(name.size()), &error);
  if (U_FAILURE(error) || length <= 0) return {};
  return QString::fromLatin1(name.data(), length);
}

}  // namespace

QString UnicodeName(char32_t code) {
  if (code > 0x10FFFF) return {};
  // A name found to be wrong keeps its place in the database (names never
  // change) and gets a corrected alias, which is the one to show.
  const QString corrected = NameOf(code, U_CHAR_NAME_ALIAS);
  return corrected.isEmpty() ? NameOf(code, U_UNICODE_CHAR_NAME) : corrected;
}
