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

// The packer's bottom-left rule for a box of width x height (spacing
// included) on the skyline of `c`, and its placing there: the box goes
// where the skyline under it is lowest, the leftmost such place, as
// stb_rect_pack's own search would put it. The search gives up on a place
// as soon as the skyline under it reaches the lowest found so far, instead
// of measuring it in full. False when the box does not fit.
bool PlaceLowestLeftmost(stbrp_context& c, int width, int height, int& x, int& y) {
  if (width > c.width || height > c.height) return false;
  stbrp_node** best = nullptr;
  int bestY = 1 << 30;
  stbrp_node** prev = &c.active_head;
  for (stbrp_node* node = c.active_head; node->x + width <= c.width;
       prev = &node->next, node = node->next) {
    if (node->y >= bestY) continue;
    const int right = node->x + width;
    int top = node->y;
    for (const stbrp_node* under = node->next; under->x < right && top < bestY;
         under = under->next) {
      top = std::max(top, under->y);
    }
    if (top < bestY) bestY = top, best = prev;
  }
  if (best == nullptr || bestY + height > c.height || c.free_head == nullptr) return false;
  x = (*best)->x, y = bestY;
  // The skyline takes the box's top edge, as the packer's own placing does.
  stbrp_node* node = c.free_head;
  node->x = x;
  node->y = y + height;
  c.free_head = node->next;
  stbrp_node* cur = *best;
  if (cur->x < x) {
    stbrp_node* next = cur->next;
    cur->next = node;
    cur = next;
  } else {
    *best = node;
  }
  while (cur->next && cur->next->x <= x + width) {
    stbrp_node* next = cur->next;
    cur->next = c.free_head;
    c.free_head = cur;
    cur = next;
  }
  node->next = cur;
  if (cur->x < x + width) cur->x = x + width;
  return true;
}

}  // namespace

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

std::optional<std::vector<TPlace>> PackWholePage(int width, int height,
                                                 std::span<const TBoxSize> boxes,
                                                 std::span<const std::size_t> order,
                                                 TSpacing spacing) {
  if (width <= 0 || height <= 0) return std::nullopt;
  // Grown by the spacing as in PackPage.
  const int pageW = width + spacing.H, pageH = height + spacing.V;
  std::vector<stbrp_node> nodes(static_cast<std::size_t>(pageW));
  stbrp_context context;
  stbrp_init_target(&context, pageW, pageH, nodes.data(), pageW);
  // Boxes without area at (0, 0), the others in the packer's order.
  std::vector<TPlace> places(boxes.size());
  for (std::size_t i : order) {
    const TBoxSize& box = boxes[i];
    if (box.Width > width || box.Height > height) return std::nullopt;
    if (!PlaceLowestLeftmost(context, box.Width + spacing.H, box.Height + spacing.V, places[i].X,
                             places[i].Y)) {
      return std::nullopt;
    }
  }
  return places;
}
