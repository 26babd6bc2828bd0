/*
 * Keeps the stage and counts of a run and draws them over a single terminal line. Atlas, Stage and
 * Progress store their values first and then call Update, which alone decides whether to draw;
 * Clear erases only what Update has put on screen.
 */
#include "cli/ProgressLine.h"

#include "platform/RunTime.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kFirstShown = 500ms;  // a run shorter than this shows nothing
constexpr auto kRedrawn = 100ms;     // the line changes at most this often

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
  Update(true);
}

void TProgressLine::Progress(std::size_t done, std::size_t total) {
  done_ = done, total_ = total;
  Update(false);
}

std::string TProgressLine::Text() const {
  std::string text = "glyphloom-cli: ";
  if (atlases_ > 1) {
    text += "atlas " + IntToStr(static_cast<std::int64_t>(atlas_)) + " of " +
            IntToStr(static_cast<std::int64_t>(atlases_));
    if (!stage_.empty()) text += ": ";
  }
  text += stage_;
  if (total_ > 0) {
    text += " " + IntToStr(static_cast<std::int64_t>(done_)) + " of " +
            IntToStr(static_cast<std::int64_t>(total_));
  }
  return text;
}

void TProgressLine::Update(bool force) {
  if (!shown_) return;
  const auto now = clock_();
  if (now - start_ < kFirstShown) return;
  // A new atlas or stage skips this wait, but not the one above. Progress 40 ms after a drawing is
  // not shown, yet its counts are kept for the next one.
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
