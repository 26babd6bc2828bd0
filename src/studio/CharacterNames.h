#pragma once
// The Unicode name of a character, as ICU's character database gives it:
// "LATIN CAPITAL LETTER A WITH RING ABOVE" for U+00C5, the corrected name
// where the original was a mistake ("LATIN CAPITAL LETTER GHA" for U+01A2);
// "" for a code point without a name (unassigned, a control character, a
// private use, a surrogate, beyond U+10FFFF).

#include <QString>

QString UnicodeName(char32_t code);
