#include "atlas/AtlasPaint.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <utility>

#include "platform/Bitmap.h"
#include "platform/Exceptions.h"
#include "platform/TextEngine.h"

namespace {

// numerator / denominator rounded once to single precision. The quotient of
// two 32-bit integers is exact enough in double for the conversion to single
// to round as the exact quotient would. A zero denominator raises the error
// the floating-point unit would: 0 / 0 is invalid, n / 0 a division by zero.
float TextureCoordinate(std::uint32_t numerator, std::uint32_t denominator) {
  if (denominator == 0) {
    if (numerator == 0) throw EInvalidOp();
    throw EZeroDivide();
  }
  return static_cast<float>(static_cast<double>(numerator) / denominator);
}

// Every canvas call reports a change of the bitmap. The picture is one
// change: while it is painted the reports are held back, and the caller
// reports once at the end, so the image control schedules one repaint per
// redraw instead of one per character.
class TChangesHeld {
 public:
  explicit TChangesHeld(TBitmap& bitmap) : bitmap_(bitmap), saved_(std::move(bitmap.OnChange)) {
    bitmap_.OnChange = nullptr;
  }
  ~TChangesHeld() { bitmap_.OnChange = std::move(saved_); }
  TChangesHeld(const TChangesHeld&) = delete;
  TChangesHeld& operator=(const TChangesHeld&) = delete;

 private:
  TBitmap& bitmap_;
  std::function<void()> saved_;
};

// The first code whose text cell must be filled before its glyph is drawn
// (256: none). The bitmap is all brush colour when the cells start, and a
// cell's own fill would repaint only that colour as long as no glyph drawn
// before has inked it. Cells come left to right, rows top-down, each cell two
// pixels right of the one before and rows two pixels apart: a glyph's ink
// reaches a later cell only past those two pixels to the right or below.
// Until one does (and without frames), glyphs are drawn over the bitmap as it
// is.
int FirstFilledCell(const TRealizedFont& font, const TCharSizeArr& table) {
  for (int n = 1; n < 256; ++n) {
    const TCharSize& cell = table[n];
    const TRect ink = font.InkBounds(static_cast<std::uint8_t>(n));
    const bool inked = ink.Right > ink.Left && ink.Bottom > ink.Top;
    if (inked && (static_cast<std::int64_t>(ink.Right) > std::int64_t{cell.W} + 2 ||
                  static_cast<std::int64_t>(ink.Bottom) > std::int64_t{cell.H} + 2)) {
      return n + 1;
    }
  }
  return 256;
}

// Calls draw(n, fill) for the codes 1..255 in turn, `fill` telling whether
// the cell's text cell must be filled first: from `firstFilled` on.
template <class TDraw>
void PaintCells(int firstFilled, TDraw draw) {
  for (int n = 1; n < 256; ++n) draw(n, n >= firstFilled);
}

// Lays the codes 1..255 out across a wb x hb bitmap into `table`; a failing
// division leaves the entries before it written.
void LayOut(const TRealizedFont& font, std::uint32_t wb, std::uint32_t hb, TCharSizeArr& table) {
  const std::uint32_t cellHeight = static_cast<std::uint32_t>(font.LineHeight()) + 1;
  std::uint32_t cursor = 0, rowTop = 0;
  for (int n = 1; n < 256; ++n) {
    TCharSize& cell = table[n];
    cell.W = static_cast<std::uint32_t>(font.Advance(static_cast<std::uint8_t>(n)));
    // The test comes before placing, so a character wider than the bitmap
    // always starts a row of its own.
    if (cursor + cell.W > wb) {
      cursor = 0;
      rowTop += cellHeight + 2;
    }
    cell.X = cursor;
    cell.Y = rowTop;
    cell.H = cellHeight;
    cursor += cell.W + 2;
    // Stored one by one: a failing division leaves those before it written.
    cell.TX1 = TextureCoordinate(cell.X, wb);
    cell.TY1 = TextureCoordinate(cell.Y, hb);
    cell.TX2 = TextureCoordinate(cell.X + cell.W, wb);
    cell.TY2 = TextureCoordinate(cell.Y + cell.H, hb);
  }
}

// The last layout made on this thread. A redraw that changes only colours
// or frames finds the same realised font and bitmap size and copies the
// cells instead of measuring and dividing again. The font is held weakly: a
// realised font is never changed, and while the memo holds its control block
// no other font can be taken for it.
struct TLayoutMemo {
  std::weak_ptr<const TRealizedFont> font;
  std::uint32_t width = 0, height = 0;
  TCharSizeArr table{};
  int firstFilled = 256;

  bool Holds(const std::shared_ptr<const TRealizedFont>& f, std::uint32_t w,
             std::uint32_t h) const {
    return w == width && h == height && !font.owner_before(f) && !f.owner_before(font) &&
           !font.expired();
  }
};

TLayoutMemo& Memo() {
  thread_local TLayoutMemo memo;
  return memo;
}

}  // namespace

void PaintCharTable(TBitmap& bitmap, const TFont& font, TColor background, TCharSizeArr& table,
                    bool showRect) {
  TCanvas& canvas = bitmap.Canvas();
  canvas.Font = font;
  canvas.Brush.Color = background;
  const std::shared_ptr<const TRealizedFont>& realized = canvas.SharedRealizedFont();
  const TRealizedFont& glyphs = *realized;

  const auto wb = static_cast<std::uint32_t>(bitmap.Width());
  const auto hb = static_cast<std::uint32_t>(bitmap.Height());
  TLayoutMemo& memo = Memo();
  if (memo.Holds(realized, wb, hb)) {
    std::copy(memo.table.begin() + 1, memo.table.end(), table.begin() + 1);
  } else {
    memo.font.reset();
    LayOut(glyphs, wb, hb, table);
    memo.table = table;
    memo.width = wb;
    memo.height = hb;
    memo.firstFilled = FirstFilledCell(glyphs, table);
    memo.font = realized;
  }

  {
    TChangesHeld held(bitmap);
    canvas.FillRect(TRect{0, 0, bitmap.Width(), bitmap.Height()});
    const std::uint32_t ink = ColorToPixel(font.Color);
    const int cy = glyphs.LineHeight();
    PaintCells(showRect ? 1 : memo.firstFilled, [&](int n, bool fill) {
      const TCharSize& cell = table[n];
      const auto code = static_cast<std::uint8_t>(n);
      const auto x = static_cast<std::int32_t>(cell.X), y = static_cast<std::int32_t>(cell.Y);
      // The text cell of TCanvas::TextOut: advance x line height.
      if (fill) canvas.FillRect(TRect{x, y, x + glyphs.Advance(code), y + cy});
      glyphs.DrawGlyph(bitmap, x, y, code, ink);
      if (showRect) {
        canvas.DrawFocusRect(TRect{x - 1, y - 1, static_cast<std::int32_t>(cell.X + cell.W) + 1,
                                   static_cast<std::int32_t>(cell.Y + cell.H) + 1});
      }
    });
  }
  bitmap.Changed();
}

void TFreeBytes::operator()(std::uint8_t* bytes) const {
  std::free(bytes);
}

TPlaneBytes PaintCoveragePlane(const TRealizedFont& font, const TCharSizeArr& table, int width,
                               int height) {
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  TPlaneBytes plane(static_cast<std::uint8_t*>(std::calloc(std::max<std::size_t>(count, 1), 1)));
  if (!plane) throw std::bad_alloc();
  const int cy = font.LineHeight();
  PaintCells(FirstFilledCell(font, table), [&](int n, bool fill) {
    const auto code = static_cast<std::uint8_t>(n);
    const auto x = static_cast<std::int32_t>(table[n].X), y = static_cast<std::int32_t>(table[n].Y);
    if (fill) {
      const int left = std::max(x, 0), right = std::min(x + font.Advance(code), width);
      for (int v = std::max(y, 0); v < std::min(y + cy, height) && left < right; ++v) {
        std::fill_n(plane.get() + static_cast<std::size_t>(v) * width + left, right - left, 0);
      }
    }
    font.DrawCoverage(plane.get(), width, height, x, y, code);
  });
  return plane;
}
