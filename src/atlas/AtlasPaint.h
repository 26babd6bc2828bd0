#pragma once
// Lays the codes 1..255 of `font` out in rows across `bitmap`, records every
// cell in `table` (entries 1..255) and paints the atlas: background, every
// character and, when `showRect` is set, a dotted frame around each cell.
//
// The whole layout is computed before anything is drawn. A width or height of
// 0 stops at the failing texture coordinate with EInvalidOp (0 / 0) or
// EZeroDivide (n / 0): the entries after it keep their values and the bitmap
// is not painted. Leaves `font` and a brush of `background` on the canvas.

#include "atlas/CharSize.h"
#include "platform/Color.h"
#include "platform/Font.h"

class TBitmap;

void PaintCharTable(TBitmap& bitmap, const TFont& font, TColor background, TCharSizeArr& table,
                    bool showRect);
