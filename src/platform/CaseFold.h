#pragma once
// Names compared without regard to case (face names, family names in the
// font lists), the same way under every locale: each character is folded by
// Unicode's simple case folding, one character to one, so "I" matches "i"
// in a Turkish locale as in any other, "Σ", "σ" and "ς" match, and "İ"
// matches only itself. The C library's strcasecmp and toupper follow the
// user's locale (under tr_TR.UTF-8 "I" and "i" differ) and are not used for
// names. Texts are UTF-8; a byte that starts no character is compared as
// itself, after every character.

#include <string_view>

// The character that `c` folds to (itself when simple folding leaves it).
char32_t FoldCase(char32_t c);

// True when the two texts are the same after folding.
bool SameIgnoringCase(std::string_view a, std::string_view b);

// The order of the folded texts, character by character: negative, 0 or
// positive as in strcmp.
int CompareIgnoringCase(std::string_view a, std::string_view b);
