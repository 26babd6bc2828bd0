/*
 * Asks fontconfig for the installed families: the empty pattern matches every font, and the object
 * set limits each result to its family. Sorting then brings equal names together, so that
 * std::unique can drop the repeats.
 */
#include "cli/FontList.h"

#include <fontconfig/fontconfig.h>
#include <strings.h>

#include <algorithm>
#include <memory>

std::vector<std::string> InstalledFamilies() {
  std::vector<std::string> families;
  FcInit();
  std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> pattern(FcPatternCreate(),
                                                                  FcPatternDestroy);
  std::unique_ptr<FcObjectSet, decltype(&FcObjectSetDestroy)> objects(
      FcObjectSetBuild(FC_FAMILY, nullptr), FcObjectSetDestroy);
  std::unique_ptr<FcFontSet, decltype(&FcFontSetDestroy)> fonts(
      FcFontList(nullptr, pattern.get(), objects.get()), FcFontSetDestroy);
  if (!fonts) return families;
  for (int i = 0; i < fonts->nfont; ++i) {
    FcChar8* family = nullptr;
    // A font may carry its family in several languages; the first is its own.
    if (FcPatternGetString(fonts->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch) {
      // Copied, because the text belongs to the font's pattern and goes with the font set.
      families.emplace_back(reinterpret_cast<const char*>(family));
    }
  }
  // Names that differ only in case fall back to a plain comparison, which keeps identical names
  // adjacent as std::unique needs. "Arial" and "ARIAL" both stay.
  std::sort(families.begin(), families.end(), [](const std::string& a, const std::string& b) {
    const int order = ::strcasecmp(a.c_str(), b.c_str());
    return order != 0 ? order < 0 : a < b;
  });
  families.erase(std::unique(families.begin(), families.end()), families.end());
  return families;
}
