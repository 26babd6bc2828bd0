// The Redraw command through the window on Qt's offscreen platform: the
// handler itself, then the event loop's repaint of the image control.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEvent>
#include <QtMath>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "BenchApplication.h"
#include "Fixtures.h"
#include "Harness.h"
#include "MyUnit.h"
#include "SimdFloor.h"

namespace {

constexpr TColor kInks[] = {clWhite, clYellow};

// Counts the paints the image control receives.
class TPaintCounter : public QObject {
 public:
  int paints = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return QObject::eventFilter(watched, event);
  }
};

// The application and its window, made once and kept until the process ends:
// the window is shown, so every redraw is painted as on a screen.
TPaintCounter& Window() {
  static TPaintCounter* counter = [] {
    BenchApplication().CreateForm(Form1);
    Form1->show();
    QCoreApplication::processEvents();
    auto* c = new TPaintCounter;
    Form1->Image->installEventFilter(c);
    return c;
  }();
  return *counter;
}

void WindowRedraw(benchmark::State& state, int width, int height) {
  TPaintCounter& counter = Window();
  Form1->cbWidth->SetText(std::to_string(width));
  Form1->cbHeight->SetText(std::to_string(height));
  QCoreApplication::processEvents();
  if (Form1->Image->Picture.Bitmap.Width() != width ||
      Form1->Image->Picture.Bitmap.Height() != height) {
    state.SkipWithError("the window did not take the atlas size");
    return;
  }
  counter.paints = 0;
  int pass = 0;
  // A new font colour each pass, as the font dialog's OK gives it before the
  // Redraw command runs; the other controls stay as they are.
  for (auto _ : state) {
    Form1->FontDialog->Font.Color = kInks[++pass & 1];
    Form1->Button2Click(Form1->Button2);
    QCoreApplication::processEvents();
  }
  state.counters["paints"] = benchmark::Counter(counter.paints, benchmark::Counter::kAvgIterations);
  if (counter.paints == 0) state.SkipWithError("the image control was never painted");
}

// The least a shown redraw costs: the floor of the warm redraw (vector fill,
// then the glyphs rendered beforehand blended into their cells), then the
// rows the image control shows copied into a buffer of the window's size at
// the control's place, as a repaint copies them into the backing store.
void FillCompositeAndCopy(benchmark::State& state, int width, int height) {
  Window();
  const qreal ratio = Form1->devicePixelRatioF();
  const int storeWidth = qCeil(Form1->width() * ratio),
            storeHeight = qCeil(Form1->height() * ratio);
  const QPoint at = Form1->Image->mapTo(Form1, QPoint(0, 0)) * ratio;
  const int shownWidth =
      std::min({width, qCeil(Form1->Image->width() * ratio), storeWidth - at.x()});
  const int shownRows =
      std::min({height, qCeil(Form1->Image->height() * ratio), storeHeight - at.y()});
  if (shownWidth <= 0 || shownRows <= 0) {
    state.SkipWithError("the image control shows no pixels");
    return;
  }
  std::vector<std::uint32_t> store(static_cast<std::size_t>(storeWidth) * storeHeight);
  const TStartGlyphs& start = StartGlyphs();
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
  const TCharSizeArr table = StartLayout(width, height);
  const std::uint32_t back = ColorToPixel(kBackgrounds[0]);
  int pass = 0;
  for (auto _ : state) {
    SimdFill(pixels.data(), pixels.size(), back);
    const std::uint32_t ink = ColorToPixel(kInks[++pass & 1]);
    for (int code = 1; code < 256; ++code) {
      const TBareGlyph& g = start.glyphs.glyphs[code];
      SimdBlend(pixels.data(), width, height, static_cast<int>(table[code].X) + g.left,
                static_cast<int>(table[code].Y) + g.top, start.glyphs.coverage.data() + g.offset,
                g.width, g.rows, g.width, ink);
    }
    for (int y = 0; y < shownRows; ++y) {
      std::memcpy(store.data() + static_cast<std::size_t>(at.y() + y) * storeWidth + at.x(),
                  pixels.data() + static_cast<std::size_t>(y) * width,
                  sizeof(std::uint32_t) * shownWidth);
    }
    benchmark::DoNotOptimize(store.data());
    benchmark::ClobberMemory();
  }
}

const bool registered = [] {
  RegisterTimed("fill_composite_copy/512x256", FillCompositeAndCopy, 512, 256);
  RegisterTimed("window_redraw/512x256", WindowRedraw, 512, 256);
  RegisterTimed("window_redraw/4096x4096", WindowRedraw, 4096, 4096);
  AddComparison(30, "window Redraw 512 × 256 (with repaint)", "warm redraw",
                "window_redraw/512x256", "warm_redraw/512x256", 1.3);
  AddComparison(32, "window Redraw 512 × 256 (with repaint)", "SIMD fill + composite + copy",
                "window_redraw/512x256", "fill_composite_copy/512x256", 0);
  AddComparison(31, "window Redraw 4096 × 4096 (with repaint)", "warm redraw",
                "window_redraw/4096x4096", "warm_redraw/4096x4096", 0);
  return true;
}();

}  // namespace
