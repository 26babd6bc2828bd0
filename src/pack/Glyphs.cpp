#include "pack/Glyphs.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "platform/Parallel.h"

void TightenToInk(TGlyph& glyph) {
  const int w = glyph.Width, h = glyph.Height;
  int left = w, right = 0, top = h, bottom = 0;
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* row = glyph.Coverage.data() + static_cast<std::size_t>(y) * w;
    for (int x = 0; x < w; ++x) {
      if (row[x] == 0) continue;
      left = std::min(left, x);
      right = std::max(right, x + 1);
      top = std::min(top, y);
      bottom = std::max(bottom, y + 1);
    }
  }
  if (left >= right) {
    glyph.XOffset = glyph.YOffset = glyph.Width = glyph.Height = 0;
    glyph.Coverage.clear();
    return;
  }
  if (left == 0 && top == 0 && right == w && bottom == h) return;
  std::vector<std::uint8_t> cut(static_cast<std::size_t>(right - left) * (bottom - top));
  for (int y = top; y < bottom; ++y) {
    const std::uint8_t* row = glyph.Coverage.data() + static_cast<std::size_t>(y) * w;
    std::copy(row + left, row + right,
              cut.begin() + static_cast<std::ptrdiff_t>(y - top) * (right - left));
  }
  glyph.Coverage = std::move(cut);
  glyph.XOffset += left;
  glyph.YOffset += top;
  glyph.Width = right - left;
  glyph.Height = bottom - top;
}

void Pad(TGlyph& glyph, const TPadding& padding) {
  if (glyph.Width == 0 || glyph.Height == 0) return;
  if (padding == TPadding{}) return;
  const int w = glyph.Width + padding.Left + padding.Right;
  const int h = glyph.Height + padding.Up + padding.Down;
  std::vector<std::uint8_t> padded(static_cast<std::size_t>(w) * h, 0);
  for (int y = 0; y < glyph.Height; ++y) {
    const auto* row = glyph.Coverage.data() + static_cast<std::size_t>(y) * glyph.Width;
    std::copy(row, row + glyph.Width,
              padded.begin() + static_cast<std::ptrdiff_t>(y + padding.Up) * w + padding.Left);
  }
  glyph.Coverage = std::move(padded);
  glyph.XOffset -= padding.Left;
  glyph.YOffset -= padding.Up;
  glyph.Width = w;
  glyph.Height = h;
}

TGlyphSet RasteriseGlyphs(const TGlyphSource& source, const TCharacterSet& set,
                          const TGlyphOptions& options) {
  const std::vector<char32_t>& codes = set.Characters();
  std::vector<TGlyph> glyphs(codes.size());
  // Each worker opens a face of its own, which costs about as much as
  // rendering a few dozen glyphs: a small set takes fewer workers.
  const int workers = static_cast<int>(std::min<std::size_t>(
      static_cast<std::size_t>(std::max(options.Jobs, 1)),
      std::max<std::size_t>(1, codes.size() / std::max<std::size_t>(1, source.GlyphsPerWorker()))));
  std::atomic<std::size_t> done{0};
  const std::thread::id caller = std::this_thread::get_id();
  InParallel(codes.size(), workers, [&] {
    const bool reports = options.Progress && std::this_thread::get_id() == caller;
    return [&, reports, rasteriser = source.NewWorker()](std::size_t i) {
      TGlyph glyph = rasteriser->Render(codes[i]);
      glyph.Code = codes[i];
      if (glyph.Present || options.KeepMissing) {
        TightenToInk(glyph);
        source.Finish(glyph);
        Pad(glyph, options.Padding);
      }
      glyphs[i] = std::move(glyph);
      const std::size_t finished = ++done;
      if (reports) options.Progress(finished, codes.size());
    };
  });
  if (options.Progress) options.Progress(codes.size(), codes.size());

  TGlyphSet result;
  result.Glyphs.reserve(glyphs.size());
  for (TGlyph& glyph : glyphs) {
    if (!glyph.Present) result.Missing.push_back(glyph.Code);
    if (glyph.Present || options.KeepMissing) result.Glyphs.push_back(std::move(glyph));
  }
  return result;
}
