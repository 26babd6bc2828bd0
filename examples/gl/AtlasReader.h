#pragma once
// An atlas as an engine loads it: the descriptor in any of its four forms
// (told apart by their first bytes) and the PNG pages it names, beside it.

#include <filesystem>
#include <string>
#include <vector>

#include "export/BMFont.h"
#include "pack/Pages.h"

struct TAtlas {
  TBMFont Font;
  // Each page's pixels as its PNG holds them (Rgba, straight) and, for the
  // core's own drawing, its coverage: a single field's value (red) where
  // the descriptor names a one-channel field, else the alpha.
  std::vector<TPage> Pages;
};

// The form of a descriptor's bytes: "binary", "xml", "json" or "text".
std::string DescriptorForm(const std::vector<std::uint8_t>& bytes);

// std::runtime_error naming the file that cannot be read. The binary form
// has no place for a field's type and range: `fieldType` and `range` give
// them where the descriptor does not.
TAtlas ReadAtlas(const std::filesystem::path& descriptor, const std::string& fieldType = "",
                 int range = 0);
