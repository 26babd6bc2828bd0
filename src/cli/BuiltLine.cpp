/*
 * Puts the outcome of a finished build into one line of text: files named or summed up, then
 * pages, glyphs and time. The counts come from the descriptor in the build's result, and the time
 * is worded by the same function that callers can use alone.
 */
#include "cli/BuiltLine.h"

#include "platform/RunTime.h"

namespace {

// Up to this many files are named; beyond it the first, the last and the count.
constexpr std::size_t kFilesNamed = 4;

std::string Counted(std::size_t count, const char* one, const char* many) {
  return IntToStr(static_cast<std::int64_t>(count)) + " " + (count == 1 ? one : many);
}

}  // namespace

std::string SpokenTime(std::chrono::milliseconds time) {
  const std::int64_t ms = time.count();
  if (ms < 1000) return IntToStr(ms) + " ms";
  if (ms < 60'000) {
    // Rounded to the nearest tenth in whole numbers: 1460 ms gives 15 tenths, "1.5 s".
    const std::int64_t tenths = (ms + 50) / 100;
    return IntToStr(tenths / 10) + "." + IntToStr(tenths % 10) + " s";
  }
  // Rounding comes before the split into minutes, so the seconds stay below 60: 119,600 ms becomes
  // 120 s and reads "2 min 0 s", not "1 min 60 s".
  const std::int64_t seconds = (ms + 500) / 1000;
  return IntToStr(seconds / 60) + " min " + IntToStr(seconds % 60) + " s";
}

std::string BuiltLine(const std::string& name, const TBuildResult& result,
                      std::chrono::milliseconds took) {
  const std::vector<std::string>& files = result.Outputs;
  std::string line = name.empty() ? "wrote " : name + ": wrote ";
  if (files.size() <= kFilesNamed) {
    for (std::size_t i = 0; i < files.size(); ++i) line += (i > 0 ? ", " : "") + files[i];
  } else {
    line += files.front() + " ... " + files.back() + " (" + Counted(files.size(), "file", "files") +
            ")";
  }
  const TBMFont& descriptor = result.Contents.Descriptor;
  line += ": " + Counted(descriptor.Pages.size(), "page", "pages") + ", " +
          Counted(descriptor.Chars.size(), "glyph", "glyphs") + ", " + SpokenTime(took);
  return line;
}
