// Glyphloom Studio on Qt's offscreen platform, its window shown:
//
//   - a size typed into the settings panel until the pages view has painted
//     the new result, beside the core's build of the same settings plus one
//     repaint of that view;
//   - the longest the event loop waits between two turns while 20,000 CJK
//     glyphs rebuild (a 1 ms timer on the window's thread);
//   - a change typed while that rebuild runs, until its own result shows.

#include <benchmark/benchmark.h>
#include <time.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "BenchApplication.h"
#include "Harness.h"
#include "build/Pipeline.h"
#include "studio/BuildWorker.h"
#include "studio/PagesView.h"
#include "studio/SettingsPanel.h"
#include "studio/StudioWindow.h"

namespace {

using TClock = std::chrono::steady_clock;

double SecondsSince(TClock::time_point start) {
  return std::chrono::duration<double>(TClock::now() - start).count();
}

constexpr char kDejaVu[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr char kDroid[] = "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf";
constexpr char kCjkRange[] = "0x4E00-0x9C1F";  // 20,000 code points
constexpr char kFewCjk[] = "0x4E00-0x4E63";    // the first 100 of them

TSettingsPanel::TValues Cp1252() {
  return {{"--pack", ""}, {"--font-file", kDejaVu}, {"--pixels", "32"}, {"--charset", "ANSI"}};
}

TSettingsPanel::TValues Cjk() {
  return {{"--pack", ""}, {"--font-file", kDroid}, {"--pixels", "32"}, {"--ranges", kCjkRange}};
}

// The processor time the calling thread has had, in seconds.
double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The longest interval between two timeouts of a 1 ms timer on the
// window's thread: how long the event loop could not take an event; and the
// most processor time the thread itself had in one interval: how long work
// of the window's held the loop, the rest of a wait being the thread's wait
// for a processor.
class TGapWatch : public QObject {
 public:
  TGapWatch() {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(1);
    connect(&timer_, &QTimer::timeout, this, [this] { Tick(); });
  }
  void Start() {
    longest_ = busy_ = 0;
    last_ = TClock::now();
    lastBusy_ = ThreadSeconds();
    timer_.start();
  }
  void Stop() {
    Tick();
    timer_.stop();
  }
  // The longest interval since Start, and the most processor time in one,
  // in seconds.
  double Longest() const { return longest_; }
  double Busy() const { return busy_; }

 private:
  void Tick() {
    const TClock::time_point now = TClock::now();
    const double busy = ThreadSeconds();
    const double gap = std::chrono::duration<double>(now - last_).count();
    longest_ = std::max(longest_, gap);
    busy_ = std::max(busy_, busy - lastBusy_);
    last_ = now;
    lastBusy_ = busy;
  }

  QTimer timer_;
  TClock::time_point last_;
  double lastBusy_ = 0;
  double longest_ = 0, busy_ = 0;
};

// The studio's window, made once and kept until the process ends, and what
// its views have done.
class TStudio : public QObject {
 public:
  TStudio() {
    BenchApplication();
    window_ = new TStudioWindow;
    window_->show();
    window_->Pages().installEventFilter(this);
    connect(window_, &TStudioWindow::Shows, this, [this](quint64 request) {
      shown_ = request;
      paintsAtShow_ = paints_;
    });
  }

  TStudioWindow& Window() { return *window_; }

  // Types `text` into the control of `option`, as one edit.
  // An option given several times has a box of lines, a number a spin box;
  // a control of another
  // kind would leave the settings as they were and time nothing.
  void Type(const char* option, const char* text) {
    QWidget* control = window_->Panel().Control(option);
    if (auto* line = qobject_cast<QLineEdit*>(control)) {
      line->setText(QString::fromUtf8(text));
    } else if (auto* lines = qobject_cast<QPlainTextEdit*>(control)) {
      lines->setPlainText(QString::fromUtf8(text));
    } else if (auto* spin = qobject_cast<QSpinBox*>(control)) {
      spin->setValue(QString::fromUtf8(text).toInt());
    } else {
      std::fprintf(stderr, "studio bench: %s has no text control\n", option);
      std::abort();
    }
  }

  // Sets every control and waits for the view to show the result.
  bool Set(const TSettingsPanel::TValues& values) {
    window_->Panel().SetValues(values);
    return WaitShown();
  }

  // Runs the event loop until the pages view has been painted after the
  // newest request's result reached it; false when that result is no atlas
  // or does not come within a minute (a limit for a hang).
  bool WaitShown() {
    const quint64 request = window_->Worker().Requested();
    const QDeadlineTimer limit(60000);
    while (shown_ < request || paints_ <= paintsAtShow_) {
      if (limit.hasExpired()) return false;
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    }
    return window_->Shown() != nullptr && window_->Shown()->Request == request;
  }

  // Runs the event loop until `seconds` have passed.
  static void Run(double seconds) {
    const TClock::time_point start = TClock::now();
    for (double left = seconds; left > 0; left = seconds - SecondsSince(start)) {
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents,
                                      std::max(1, static_cast<int>(left * 1000)));
    }
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints_;
    return QObject::eventFilter(watched, event);
  }

 private:
  TStudioWindow* window_ = nullptr;
  quint64 shown_ = 0;
  int paints_ = 0;
  int paintsAtShow_ = 0;
};

TStudio& Studio() {
  static TStudio* studio = [] {
    auto* made = new TStudio;
    made->WaitShown();  // the build of the defaults it opens with
    return made;
  }();
  return *studio;
}

// The two sizes a run of changes alternates between.
constexpr const char* kSizes[] = {"32", "33"};

// A size typed into the panel, then the event loop until the pages view
// has painted the new atlas. Also the longest wait of the event loop.
void ChangeToView(benchmark::State& state, const TSettingsPanel::TValues& values) {
  TStudio& studio = Studio();
  if (!studio.Set(values)) {
    state.SkipWithError("the studio did not show the atlas");
    return;
  }
  TGapWatch gaps;
  double longest = 0, busy = 0;
  int pass = 0;
  for (auto _ : state) {
    gaps.Start();
    studio.Type("--pixels", kSizes[++pass & 1]);
    const bool shown = studio.WaitShown();
    gaps.Stop();
    longest = std::max(longest, gaps.Longest());
    busy = std::max(busy, gaps.Busy());
    if (!shown) {
      state.SkipWithError("the studio did not show the new atlas");
      return;
    }
  }
  state.counters["longest_gap"] = longest;
  state.counters["longest_busy"] = busy;
}

// The core's build of the settings the studio's worker builds for the same
// change, then one repaint of the pages view.
void BuildAndRepaint(benchmark::State& state, TSettingsPanel::TValues values) {
  TStudio& studio = Studio();
  std::vector<TAtlasSettings> settings;
  for (const char* size : kSizes) {
    values["--pixels"] = size;
    if (!studio.Set(values)) {
      state.SkipWithError("the studio did not show the atlas");
      return;
    }
    settings.push_back(studio.Window().Worker().Latest());
    settings.back().Output = ScratchFolder() + "/studio-floor";
  }
  int pass = 0;
  for (auto _ : state) {
    TBuildEvents quiet;
    if (BuildAtlas(settings[++pass & 1], quiet).Outcome != TBuildOutcome::Built) {
      state.SkipWithError("BuildAtlas failed");
      return;
    }
    studio.Window().Pages().repaint();
  }
}

// While the 20,000 CJK characters rebuild, a change of the ranges to 100 of
// them is typed, at points spread over the rebuild; the time from it until
// the view shows the 100. The figure is their median; the longest, the
// longest wait of the event loop and the rebuilds that ended before the
// change are counters.
void CancelDuringRebuild(benchmark::State& state) {
  TStudio& studio = Studio();
  TSettingsPanel::TValues values = Cjk();
  if (!studio.Set(values)) {
    state.SkipWithError("the studio did not show the atlas");
    return;
  }
  // The whole rebuild's time, once the face is open.
  const TClock::time_point start = TClock::now();
  studio.Type("--pixels", kSizes[1]);
  if (!studio.WaitShown()) {
    state.SkipWithError("the studio did not show the atlas");
    return;
  }
  const double full = SecondsSince(start);
  values["--ranges"] = kFewCjk;
  if (!studio.Set(values)) {
    state.SkipWithError("the studio did not show the atlas");
    return;
  }
  const int points = SmokeRun() ? 1 : 4;
  TGapWatch gaps;
  double longestGap = 0, longestBusy = 0, longest = 0;
  int finishedFirst = 0;  // rebuilds that ended before the change came
  for (auto _ : state) {
    std::vector<double> seconds;
    for (int point = 0; point < points; ++point) {
      const int overtaken = studio.Window().Worker().Overtaken();
      gaps.Start();
      studio.Type("--ranges", kCjkRange);
      // Points over the first four fifths, so that the rebuild, on a
      // machine whose load varies, has not ended by then.
      TStudio::Run(0.8 * full * (point + 0.5) / points);
      const TClock::time_point typed = TClock::now();
      studio.Type("--ranges", kFewCjk);
      const bool shown = studio.WaitShown();
      seconds.push_back(SecondsSince(typed));
      gaps.Stop();
      longestGap = std::max(longestGap, gaps.Longest());
      longestBusy = std::max(longestBusy, gaps.Busy());
      if (!shown) {
        state.SkipWithError("the studio did not show the new atlas");
        return;
      }
      if (studio.Window().Worker().Overtaken() == overtaken) ++finishedFirst;
      longest = std::max(longest, seconds.back());
    }
    std::sort(seconds.begin(), seconds.end());
    state.SetIterationTime(seconds[seconds.size() / 2]);
  }
  state.counters["longest"] = longest;
  state.counters["longest_gap"] = longestGap;
  state.counters["longest_busy"] = longestBusy;
  state.counters["finished_first"] = finishedFirst;
}

// A manifest of 400,000 ranges values (3.6 MB) opened in the window: the
// time Open takes, and the longest wait of the event loop meanwhile.
void OpenLongManifest(benchmark::State& state) {
  TStudio& studio = Studio();
  const QString path = QString::fromStdString(ScratchFolder() + "/long-ranges.toml");
  {
    std::string text = "[[atlas]]\noutput = \"long\"\npack = true\nranges = [";
    for (int i = 0; i < 400'000; ++i) {
      char value[16];
      std::snprintf(value, sizeof value, "%s\"0x%X\"", i ? "," : "", 0x10000 + i);
      text += value;
    }
    text += "]\n";
    std::FILE* file = std::fopen(path.toLocal8Bit().constData(), "wb");
    if (file == nullptr || std::fwrite(text.data(), 1, text.size(), file) != text.size() ||
        std::fclose(file) != 0) {
      state.SkipWithError("the manifest could not be written");
      return;
    }
  }
  TGapWatch gaps;
  double longest = 0, busy = 0;
  for (auto _ : state) {
    QString error;
    gaps.Start();
    const bool opened = studio.Window().Open(path, error);
    gaps.Stop();
    longest = std::max(longest, gaps.Longest());
    busy = std::max(busy, gaps.Busy());
    if (!opened) {
      state.SkipWithError(("the manifest did not open: " + error.toStdString()).c_str());
      return;
    }
  }
  state.counters["longest_gap"] = longest;
  state.counters["longest_busy"] = busy;
}

const bool registered = [] {
  for (bool cjk : {false, true}) {
    const std::string name = cjk ? "cjk" : "cp1252_32";
    benchmark::RegisterBenchmark(
        ("studio_change/" + name).c_str(),
        [cjk](benchmark::State& state) { ChangeToView(state, cjk ? Cjk() : Cp1252()); })
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(
        ("studio_floor/" + name).c_str(),
        [cjk](benchmark::State& state) { BuildAndRepaint(state, cjk ? Cjk() : Cp1252()); })
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    AddComparison(cjk ? 36 : 35,
                  std::string("studio: --pixels typed → pages view repainted, ") +
                      (cjk ? "20,000 CJK at 32 px" : "cp1252 at 32 px"),
                  "BuildAtlas of the same settings + one repaint of the view",
                  "studio_change/" + name, "studio_floor/" + name, 1.3);
  }
  TComparison stall;
  stall.Order = 37;
  stall.Figure = "studio: longest wait of the event loop while 20,000 CJK rebuild";
  stall.Floor = "a frame at 60 Hz";
  stall.FigureRun = "studio_change/cjk";
  stall.Counter = "longest_gap";
  stall.CounterSeconds = true;
  stall.FloorBytes = 0.016;
  stall.Target = 1.0;
  AddComparison(stall);
  // Each iteration is a few rebuilds of the whole set: their number is
  // fixed, not grown to a minimum time.
  benchmark::RegisterBenchmark("studio_cancel/cjk", CancelDuringRebuild)
      ->UseManualTime()
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond);
  AddComparison(38, "studio: ranges typed during the 20,000 CJK rebuild → view of their 100",
                "studio: --pixels typed → view, 20,000 CJK", "studio_cancel/cjk",
                "studio_change/cjk", 0.25);
  // The part of the waits that is the window's own work.
  TComparison busy = stall;
  busy.Figure = "studio: most processor time of the window's thread between two turns, same";
  busy.Counter = "longest_busy";
  AddComparison(busy);
  TComparison stallCancel = stall;
  stallCancel.Order = 39;
  stallCancel.Figure = "studio: longest wait of the event loop while a CJK rebuild is overtaken";
  stallCancel.FigureRun = "studio_cancel/cjk";
  AddComparison(stallCancel);
  TComparison busyCancel = stallCancel;
  busyCancel.Figure = "studio: most processor time of the window's thread between two turns, same";
  busyCancel.Counter = "longest_busy";
  AddComparison(busyCancel);
  benchmark::RegisterBenchmark("studio_open/400000_ranges", OpenLongManifest)
      ->UseRealTime()
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond);
  TComparison stallOpen = stall;
  stallOpen.Order = 39;
  stallOpen.Figure = "studio: longest wait of the event loop while a 3.6 MB manifest opens";
  stallOpen.FigureRun = "studio_open/400000_ranges";
  AddComparison(stallOpen);
  return true;
}();

}  // namespace
