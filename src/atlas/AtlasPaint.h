#pragma once
// Lays the codes 1..255 of `font` out in rows across `bitmap`, records every
// cell in `table` (entries 1..255) and paints the atlas: background, every
// character and, when `showRect` is set, a dotted frame around each cell.
//
// The whole layout is computed before anything is drawn. A width or height of
// 0 stops at the failing texture coordinate with EInvalidOp (0 / 0) or
// EZeroDivide (n / 0): the entries after it keep their values and the bitmap
// is not painted. Leaves `font` and a brush of `background` on the canvas.

#include <cstdint>
#include <memory>

#include "atlas/CharSize.h"
#include "platform/Color.h"
#include "platform/Font.h"

class TBitmap;
class TRealizedFont;

void PaintCharTable(TBitmap& bitmap, const TFont& font, TColor background, TCharSizeArr& table,
                    bool showRect);

// Bytes that start as zeros and go back with std::free. Pages never written
// are not taken from the system: an atlas's empty rows cost no memory.
struct TFreeBytes {
  void operator()(std::uint8_t* bytes) const;
};
using TPlaneBytes = std::unique_ptr<std::uint8_t[], TFreeBytes>;

// The atlas laid out in `table` (by PaintCharTable with `font`) as a coverage
// plane of width x height bytes, rows top-down: the green channel of the same
// atlas painted in white on black without frames. std::bad_alloc when the
// plane cannot be held.
TPlaneBytes PaintCoveragePlane(const TRealizedFont& font, const TCharSizeArr& table, int width,
                               int height);
