#include "cli/ProgressLine.h"

#include "platform/RunTime.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kFirstShown = 500ms;  // a run shorter than this shows nothing
constexpr auto kRedrawn = 100ms;     // the line changes at most this often
// A stage that has run this long gets its share done and the time left: a
// guess from less is noise.
constexpr auto kEstimated = 2s;

// Back to the start of the line and everything after the cursor erased.
constexpr std::string_view kErase = "\r\x1b[K";

}  // namespace

TProgressLine::TProgressLine(bool shown, TWrite write, TClock clock)
    : shown_(shown), write_(std::move(write)), clock_(std::move(clock)) {
  if (shown_) start_ = clock_();
}

void TProgressLine::Atlas(std::size_t index, std::size_t count) {
  atlas_ = index, atlases_ = count;
  stage_.clear();
  // The old counts belong to the previous stage; a total of 0 makes Text leave them out.
  done_ = total_ = 0;
  Update(true);
}

void TProgressLine::Stage(std::string_view name) {
  stage_ = name;
  done_ = total_ = 0;
  if (shown_) stageStart_ = clock_();
  Update(true);
}

void TProgressLine::Progress(std::size_t done, std::size_t total) {
  done_ = done, total_ = total;
  Update(false);
}

namespace {

// ", 40%, about 3 s left": `done` of `total` after `ran`, the rest at the
// pace so far; nothing until the work has run a while.
std::string Estimate(std::chrono::steady_clock::duration ran, std::size_t done, std::size_t total) {
  if (ran < kEstimated || done == 0 || done > total) return "";
  const auto left = std::chrono::duration_cast<std::chrono::seconds>(
      ran * (static_cast<double>(total - done) / static_cast<double>(done)) + 500ms);
  const std::int64_t seconds = left.count();
  const std::string time = seconds < 60
                               ? IntToStr(seconds) + " s"
                               : IntToStr(seconds / 60) + " min " + IntToStr(seconds % 60) + " s";
  return ", " + IntToStr(static_cast<std::int64_t>(done * 100 / total)) + "%, about " + time +
         " left";
}

}  // namespace

std::string TProgressLine::Text() const {
  std::string text = "glyphloom-cli: ";
  if (atlases_ > 1) {
    text += "atlas " + IntToStr(static_cast<std::int64_t>(atlas_)) + " of " +
            IntToStr(static_cast<std::int64_t>(atlases_));
    // Of the atlases before this one, when it tells no stage of its own.
    if (stage_.empty() && atlas_ > 0) text += Estimate(now_ - start_, atlas_ - 1, atlases_);
    if (!stage_.empty()) text += ": ";
  }
  text += stage_;
  if (total_ > 0) {
    text += " " + IntToStr(static_cast<std::int64_t>(done_)) + " of " +
            IntToStr(static_cast<std::int64_t>(total_)) +
            Estimate(now_ - stageStart_, done_, total_);
  }
  return text;
}

void TProgressLine::Update(bool force) {
  if (!shown_) return;
  const auto now = clock_();
  now_ = now;
  if (now - start_ < kFirstShown) return;
  if (onScreen_ && !force && now - drawn_ < kRedrawn) return;
  drawn_ = now;
  onScreen_ = true;
  write_(std::string(kErase) + Text());
}

void TProgressLine::Clear() {
  if (!onScreen_) return;
  onScreen_ = false;
  write_(kErase);
}
