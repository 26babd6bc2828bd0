#include "pack/Packer.h"

#include <algorithm>
#include <cstddef>
#include <utility>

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

std::vector<std::size_t> PackOrder(std::span<const TBoxSize> boxes) {
  std::vector<std::size_t> order;
  order.reserve(boxes.size());
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    if (boxes[i].Width > 0 && boxes[i].Height > 0) order.push_back(i);
  }
  // The packer's own sort (its rect_height_compare, made stable).
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return std::pair(boxes[a].Height, boxes[a].Width) > std::pair(boxes[b].Height, boxes[b].Width);
  });
  return order;
}

namespace {

// Places the boxes of `order` one after another as the packer's own loop
// does over its sorted boxes; with `whole`, stops at the first that does
// not fit. True when every one fits.
bool PackInOrder(int width, int height, std::span<const TBoxSize> boxes,
                 std::span<const std::size_t> order, TSpacing spacing, bool whole,
                 std::vector<std::optional<TPlace>>& places) {
  places.assign(boxes.size(), std::nullopt);
  if (width <= 0 || height <= 0) return false;
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    if (boxes[i].Width <= 0 || boxes[i].Height <= 0) places[i] = TPlace{};
  }
  // Every box is grown by the spacing on its right and bottom, and the page by
  // as much, so that boxes keep the spacing between them and the last box in
  // a row or column may still touch the page's edge.
  const int pageW = width + spacing.H, pageH = height + spacing.V;
  std::vector<stbrp_node> nodes(static_cast<std::size_t>(pageW));
  stbrp_context context;
  stbrp_init_target(&context, pageW, pageH, nodes.data(), pageW);
  bool all = true;
  for (std::size_t i : order) {
    const TBoxSize& box = boxes[i];
    stbrp_rect rect{};
    if (box.Width <= width && box.Height <= height) {
      rect.w = box.Width + spacing.H;
      rect.h = box.Height + spacing.V;
      stbrp_pack_rects(&context, &rect, 1);
    }
    if (rect.was_packed) {
      places[i] = TPlace{rect.x, rect.y};
    } else {
      all = false;
      if (whole) return false;
    }
  }
  return all;
}

}  // namespace

std::vector<std::optional<TPlace>> PackPage(int width, int height, std::span<const TBoxSize> boxes,
                                            TSpacing spacing) {
  std::vector<std::optional<TPlace>> places;
  PackInOrder(width, height, boxes, PackOrder(boxes), spacing, false, places);
  return places;
}

std::optional<std::vector<TPlace>> PackWholePage(int width, int height,
                                                 std::span<const TBoxSize> boxes,
                                                 std::span<const std::size_t> order,
                                                 TSpacing spacing) {
  std::vector<std::optional<TPlace>> places;
  if (!PackInOrder(width, height, boxes, order, spacing, true, places)) return std::nullopt;
  std::vector<TPlace> whole(boxes.size());
  for (std::size_t i = 0; i < boxes.size(); ++i) whole[i] = *places[i];
  return whole;
}
