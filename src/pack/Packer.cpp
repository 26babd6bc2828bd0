#include "pack/Packer.h"

#include <algorithm>
#include <cstddef>

// The packer's sorts (tallest first, then back to the callers' order) made
// stable, so that equal boxes keep their order and the places do not depend
// on the C library's qsort.
static void StableRectSort(void* base, std::size_t count, std::size_t size,
                           int (*compare)(const void*, const void*));
#define STBRP_SORT StableRectSort

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#define STB_RECT_PACK_IMPLEMENTATION
#define STBRP_STATIC
#include <stb/stb_rect_pack.h>
#pragma GCC diagnostic pop

static void StableRectSort(void* base, std::size_t count, std::size_t,
                           int (*compare)(const void*, const void*)) {
  auto* rects = static_cast<stbrp_rect*>(base);
  std::stable_sort(rects, rects + count, [compare](const stbrp_rect& a, const stbrp_rect& b) {
    return compare(&a, &b) < 0;
  });
}

std::vector<std::optional<TPlace>> PackPage(int width, int height, std::span<const TBoxSize> boxes,
                                            TSpacing spacing) {
  std::vector<std::optional<TPlace>> places(boxes.size());
  if (width <= 0 || height <= 0) return places;
  // Every box is grown by the spacing on its right and bottom, and the page by
  // as much, so that boxes keep the spacing between them and the last box in
  // a row or column may still touch the page's edge.
  const int pageW = width + spacing.H, pageH = height + spacing.V;
  std::vector<stbrp_rect> rects;
  rects.reserve(boxes.size());
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    const TBoxSize& box = boxes[i];
    if (box.Width <= 0 || box.Height <= 0) {
      places[i] = TPlace{};
      continue;
    }
    if (box.Width > width || box.Height > height) continue;
    stbrp_rect rect{};
    rect.id = static_cast<int>(i);
    rect.w = box.Width + spacing.H;
    rect.h = box.Height + spacing.V;
    rects.push_back(rect);
  }
  std::vector<stbrp_node> nodes(static_cast<std::size_t>(pageW));
  stbrp_context context;
  stbrp_init_target(&context, pageW, pageH, nodes.data(), pageW);
  stbrp_pack_rects(&context, rects.data(), static_cast<int>(rects.size()));
  for (const stbrp_rect& rect : rects) {
    if (rect.was_packed) places[static_cast<std::size_t>(rect.id)] = TPlace{rect.x, rect.y};
  }
  return places;
}
