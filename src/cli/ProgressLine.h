#pragma once
// The one line of progress a long run shows on a terminal's standard error:
// the stage, the glyphs done of all (with the share done and the time left
// once the stage has run a while), and in a build of several atlases which
// one. It appears once a run has taken half a second, is redrawn in place at
// most ten times a second, and is cleared before any other line is written
// and at the end, so that nothing of it is left on the terminal.

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

class TProgressLine {
 public:
  using TClock = std::function<std::chrono::steady_clock::time_point()>;
  using TWrite = std::function<void(std::string_view)>;

  // `shown`: whether to show anything at all (a terminal, not -q). `write`
  // gets the bytes for standard error; `clock` tells the time.
  TProgressLine(bool shown, TWrite write, TClock clock = std::chrono::steady_clock::now);
  ~TProgressLine() { Clear(); }
  TProgressLine(const TProgressLine&) = delete;
  TProgressLine& operator=(const TProgressLine&) = delete;

  // Atlas `index` (from 1) of `count`; a count of 1 names none.
  void Atlas(std::size_t index, std::size_t count);
  void Stage(std::string_view name);
  void Progress(std::size_t done, std::size_t total);
  // Takes the line off the terminal, if it is on it.
  void Clear();

  // The text of the line as it stands: "glyphs 1200 of 3000", and after a
  // while "glyphs 1200 of 3000, 40%, about 3 s left".
  std::string Text() const;

 private:
  void Update(bool force);

  bool shown_;
  TWrite write_;
  TClock clock_;
  std::chrono::steady_clock::time_point start_, drawn_;
  std::chrono::steady_clock::time_point stageStart_, now_;  // the stage's start, the last update
  bool onScreen_ = false;
  std::size_t atlas_ = 0, atlases_ = 0;
  std::string stage_;
  std::size_t done_ = 0, total_ = 0;
};
