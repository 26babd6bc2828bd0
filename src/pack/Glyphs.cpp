#include "pack/Glyphs.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <thread>

#include "platform/Parallel.h"

namespace {

// The rows [top, bottom) and columns [left, right) of a plane of `w` pixels
// a row, `bytes` bytes a pixel.
std::vector<std::uint8_t> Cut(const std::vector<std::uint8_t>& plane, int w, int bytes, int left,
                              int top, int right, int bottom) {
  const std::size_t rowBytes = static_cast<std::size_t>(right - left) * bytes;
  std::vector<std::uint8_t> cut(rowBytes * (bottom - top));
  for (int y = top; y < bottom; ++y) {
    const std::uint8_t* row = plane.data() + (static_cast<std::size_t>(y) * w + left) * bytes;
    std::copy(row, row + rowBytes, cut.begin() + static_cast<std::ptrdiff_t>((y - top) * rowBytes));
  }
  return cut;
}

// A plane of w x h pixels, `bytes` bytes each, inside a blank border.
std::vector<std::uint8_t> Padded(const std::vector<std::uint8_t>& plane, int w, int h, int bytes,
                                 const TPadding& padding) {
  const std::size_t outRow = static_cast<std::size_t>(w + padding.Left + padding.Right) * bytes;
  const std::size_t inRow = static_cast<std::size_t>(w) * bytes;
  std::vector<std::uint8_t> padded(outRow * (h + padding.Up + padding.Down), 0);
  for (int y = 0; y < h; ++y) {
    std::copy_n(plane.begin() + static_cast<std::ptrdiff_t>(y * inRow), inRow,
                padded.begin() +
                    static_cast<std::ptrdiff_t>((y + padding.Up) * outRow + padding.Left * bytes));
  }
  return padded;
}

}  // namespace

void TightenToInk(TGlyph& glyph) {
  const int w = glyph.Width, h = glyph.Height;
  int left = w, right = 0, top = h, bottom = 0;
  // Each row from its ends inwards: only the pixels outside its first and
  // last ink are read.
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* row = glyph.Coverage.data() + static_cast<std::size_t>(y) * w;
    int first = 0;
    while (first < w && row[first] == 0) ++first;
    if (first == w) continue;
    int last = w;
    while (row[last - 1] == 0) --last;
    left = std::min(left, first);
    right = std::max(right, last);
    top = std::min(top, y);
    bottom = y + 1;
  }
  if (left >= right) {
    glyph.XOffset = glyph.YOffset = glyph.Width = glyph.Height = 0;
    glyph.Coverage.clear();
    glyph.Rgba.clear();
    return;
  }
  if (left == 0 && top == 0 && right == w && bottom == h) return;
  glyph.Coverage = Cut(glyph.Coverage, w, 1, left, top, right, bottom);
  if (glyph.Color) glyph.Rgba = Cut(glyph.Rgba, w, 4, left, top, right, bottom);
  glyph.XOffset += left;
  glyph.YOffset += top;
  glyph.Width = right - left;
  glyph.Height = bottom - top;
}

std::vector<std::uint8_t> TGlyphRasteriser::OutlinePlane(const TGlyph& glyph, int width) {
  return DilatedPlane(glyph.Coverage.data(), glyph.Width, glyph.Height, width);
}

void Pad(TGlyph& glyph, const TPadding& padding) {
  if (glyph.Width == 0 || glyph.Height == 0) return;
  if (padding == TPadding{}) return;
  glyph.Coverage = Padded(glyph.Coverage, glyph.Width, glyph.Height, 1, padding);
  if (glyph.Color) glyph.Rgba = Padded(glyph.Rgba, glyph.Width, glyph.Height, 4, padding);
  if (!glyph.Outline.empty()) {
    glyph.Outline = Padded(glyph.Outline, glyph.Width, glyph.Height, 1, padding);
  }
  if (!glyph.Shadow.empty()) {
    glyph.Shadow = Padded(glyph.Shadow, glyph.Width, glyph.Height, 1, padding);
  }
  glyph.XOffset -= padding.Left;
  glyph.YOffset -= padding.Up;
  glyph.Width += padding.Left + padding.Right;
  glyph.Height += padding.Up + padding.Down;
}

TGlyph TGlyphRasteriser::RenderIndex(int face, unsigned index, char32_t) {
  TGlyph glyph;
  glyph.Face = face;
  glyph.Index = index;
  return glyph;
}

namespace {

// A rendered glyph cut down to its ink and finished by the source: its box
// as the limits measure it.
void Shaped(const TGlyphSource& source, TGlyph& glyph) {
  TightenToInk(glyph);
  source.Finish(glyph);
}

// A shaped glyph grown by its effects and padded: as the atlas holds it.
void Grown(const TGlyphSource& source, TGlyphRasteriser& rasteriser, TGlyph& glyph,
           const TGlyphOptions& options) {
  if (glyph.Width > 0 && glyph.Height > 0) {
    const TEffects& effects = options.Effects;
    if (effects.Outline > 0 && !source.OutlineInField()) {
      AddOutline(glyph, effects.Outline, rasteriser.OutlinePlane(glyph, effects.Outline));
    }
    if (effects.Shadow) AddShadow(glyph, *effects.Shadow);
  }
  Pad(glyph, options.Padding);
}

// A rendered glyph as the atlas holds it.
TGlyph Finished(const TGlyphSource& source, TGlyphRasteriser& rasteriser, TGlyph glyph,
                char32_t code, const TGlyphOptions& options) {
  glyph.Code = code;
  if (glyph.Present || options.KeepMissing) {
    Shaped(source, glyph);
    Grown(source, rasteriser, glyph, options);
  }
  return glyph;
}

}  // namespace

TGlyph DrawGlyph(const TGlyphSource& source, TGlyphRasteriser& rasteriser, char32_t code,
                 const TGlyphOptions& options) {
  return Finished(source, rasteriser, rasteriser.Render(code), code, options);
}

TGlyph DrawGlyphIndex(const TGlyphSource& source, TGlyphRasteriser& rasteriser, int face,
                      unsigned index, char32_t code, const TGlyphOptions& options) {
  return Finished(source, rasteriser, rasteriser.RenderIndex(face, index, code), code, options);
}

TGlyphSet RasteriseGlyphs(const TGlyphSource& source, const TCharacterSet& set,
                          const TGlyphOptions& options) {
  return RasteriseGlyphs(source, set.Characters(), options);
}

TGlyphSet RasteriseGlyphs(const TGlyphSource& source, const std::vector<char32_t>& codes,
                          const TGlyphOptions& options) {
  std::vector<TGlyph> glyphs(codes.size());
  // Each worker opens a face of its own, which costs about as much as
  // rendering a few dozen glyphs: a small set takes fewer workers.
  const int workers = static_cast<int>(std::min<std::size_t>(
      static_cast<std::size_t>(std::max(options.Jobs, 1)),
      std::max<std::size_t>(1, codes.size() / std::max<std::size_t>(1, source.GlyphsPerWorker()))));
  std::atomic<std::size_t> done{0};
  // Each glyph too large for the limits, by index: its box with padding and
  // effects, and whether it is exact (drawn) or the least it can be.
  struct TTooLarge {
    int Width, Height;
    bool Exact;
  };
  std::vector<std::optional<TTooLarge>> tooLarge(codes.size());
  // The lowest code found too large so far: the work on glyphs after it is
  // skipped, and the one named is the first by code whatever the threads.
  std::atomic<std::size_t> firstTooLarge{codes.size()};
  const TEffects& effects = options.Effects;
  const int grownBy = effects.Outline > 0 && !source.OutlineInField() ? 2 * effects.Outline : 0;
  const bool limited = options.MaxWidth > 0 || options.MaxHeight > 0 || options.MaxPixels > 0;
  // Where a glyph's cost grows with its area beyond its rasterising (a
  // field, effects), its size is asked before it is drawn.
  const bool askFirst = limited && (source.OutlineInField() || effects.Any());
  const auto beyond = [&](int w, int h) {
    w += grownBy + options.Padding.Left + options.Padding.Right;
    h += grownBy + options.Padding.Up + options.Padding.Down;
    const bool over = (options.MaxWidth > 0 && w > options.MaxWidth) ||
                      (options.MaxHeight > 0 && h > options.MaxHeight) ||
                      (options.MaxPixels > 0 && static_cast<long long>(w) * h > options.MaxPixels);
    return over ? std::optional<std::pair<int, int>>({w, h}) : std::nullopt;
  };
  const auto refuse = [&](std::size_t i, std::pair<int, int> box, bool exact) {
    tooLarge[i] = TTooLarge{box.first, box.second, exact};
    std::size_t first = firstTooLarge.load();
    while (i < first && !firstTooLarge.compare_exchange_weak(first, i)) {
    }
  };
  const std::thread::id caller = std::this_thread::get_id();
  InParallel(codes.size(), workers, [&] {
    const bool reports = options.Progress && std::this_thread::get_id() == caller;
    return [&, reports, rasteriser = source.NewWorker()](std::size_t i) {
      if (options.Abandon != nullptr && options.Abandon->load(std::memory_order_relaxed)) return;
      if (i > firstTooLarge.load(std::memory_order_relaxed)) return;
      if (askFirst) {
        if (const auto least = rasteriser->LeastBox(codes[i])) {
          if (!least->Present && !options.KeepMissing) {
            // Missing and not kept: its .notdef is neither drawn nor made a field.
            glyphs[i].Code = codes[i];
            glyphs[i].Present = false;
            const std::size_t finished = ++done;
            if (reports) options.Progress(finished, codes.size());
            return;
          }
          if (const auto box = beyond(least->Width, least->Height)) return refuse(i, *box, false);
        }
      }
      TGlyph glyph = rasteriser->Render(codes[i]);
      glyph.Code = codes[i];
      if (glyph.Present || options.KeepMissing) {
        Shaped(source, glyph);
        if (limited && glyph.Width > 0 && glyph.Height > 0) {
          if (const auto box = beyond(glyph.Width, glyph.Height)) return refuse(i, *box, true);
        }
        Grown(source, *rasteriser, glyph, options);
      }
      glyphs[i] = std::move(glyph);
      const std::size_t finished = ++done;
      if (reports) options.Progress(finished, codes.size());
    };
  });
  if (options.Progress) options.Progress(codes.size(), codes.size());
  if (const std::size_t i = firstTooLarge.load(); i < codes.size()) {
    throw EGlyphTooLarge(codes[i], tooLarge[i]->Width, tooLarge[i]->Height, tooLarge[i]->Exact);
  }

  TGlyphSet result;
  result.Glyphs.reserve(glyphs.size());
  // (face, glyph) -> the first char drawn with it
  std::map<std::pair<int, unsigned>, int> first;
  for (TGlyph& glyph : glyphs) {
    if (!glyph.Present) result.Missing.push_back(glyph.Code);
    if (!glyph.Present && !options.KeepMissing) continue;
    if (glyph.Face >= 0) {
      const int at = static_cast<int>(result.Glyphs.size());
      const auto [known, isNew] = first.try_emplace({glyph.Face, glyph.Index}, at);
      if (!isNew) {
        glyph.SameAs = known->second;
        glyph.Coverage.clear();
        glyph.Rgba.clear();
        glyph.Outline.clear();
        glyph.Shadow.clear();
      }
    }
    result.Glyphs.push_back(std::move(glyph));
  }
  return result;
}
