// HarfBuzz is linked in (on Windows, as built by tools/build-windows-deps),
// so that the packages' dependencies name it: the table holds its
// functions themselves.
#include "pack/HarfBuzz.h"

const THarfBuzz& HarfBuzz() {
  static const THarfBuzz functions = [] {
    THarfBuzz f;
#define GLYPHLOOM_HB_LINKED(name) f.name = &::name;
    GLYPHLOOM_HB_FUNCTIONS(GLYPHLOOM_HB_LINKED)
#undef GLYPHLOOM_HB_LINKED
    return f;
  }();
  return functions;
}
