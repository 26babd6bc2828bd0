// The benchmark program: every figure and its floor in one run, then one
// table of medians, ratios and targets.
//
//   glyphloom_bench            repetitions for figures worth quoting
//   glyphloom_bench --smoke    each benchmark once, as briefly as it can run
//
// Any other argument goes to Google Benchmark (--benchmark_filter=... etc.).

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Harness.h"

namespace {

// A function-local static exists from its first use, so benchmarks can add rows from static
// initialisers that run before main, whatever order the files initialise in.
std::vector<TComparison>& Comparisons() {
  static std::vector<TComparison> rows;
  return rows;
}

bool smoke = false;

// Keeps every repetition of every benchmark; prints nothing but progress.
class TCollector : public benchmark::BenchmarkReporter {
 public:
  struct TResult {
    std::vector<double> seconds;  // per iteration, one entry per repetition
    std::map<std::string, double> counters;
    std::string error;
  };

  bool ReportContext(const Context&) override { return true; }

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // Google Benchmark also reports aggregates such as its own mean and median; counting those
      // as repetitions would skew the median taken here.
      if (run.run_type != Run::RT_Iteration) continue;
      // The key is the registered name without suffixes such as the time type, so it matches
      // FigureRun and FloorRun exactly.
      TResult& result = results[run.run_name.function_name];
      if (run.error_occurred) {
        // One failed repetition marks the whole benchmark, and PrintTable then treats it as
        // unmeasured even if other repetitions gave times.
        result.error = run.error_message;
        std::fprintf(stderr, "\n%s: %s\n", run.run_name.function_name.c_str(),
                     run.error_message.c_str());
        continue;
      }
      // The reported time is the sum over all iterations: 0.5 s over 250 iterations is stored as
      // 0.002 s.
      const double iterations = run.iterations > 0 ? static_cast<double>(run.iterations) : 1;
      result.seconds.push_back(run.real_accumulated_time / iterations);
      for (const auto& [name, counter] : run.counters) {
        // Keeps the largest value seen in any repetition, which suits peaks such as memory.
        result.counters[name] = std::max(result.counters[name], counter.value);
      }
      std::fputc('.', stderr);
    }
  }

  std::map<std::string, TResult> results;
};

// Takes a copy, so sorting leaves the collector's order alone. An even count averages the middle
// two: 1, 2, 3, 10 gives 2.5.
double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Picks the unit by size, so 0.0025 prints as 2.50 ms; zero or less prints as a dash.
std::string Seconds(double s) {
  char text[32];
  if (s <= 0) return "–";
  if (s >= 1) {
    std::snprintf(text, sizeof text, "%.2f s", s);
  } else if (s >= 1e-3) {
    std::snprintf(text, sizeof text, "%.2f ms", s * 1e3);
  } else {
    std::snprintf(text, sizeof text, "%.1f µs", s * 1e6);
  }
  return text;
}

std::string Megabytes(double bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MB", bytes / (1024.0 * 1024.0));
  return text;
}

// Prints the table; returns how many rows could not be measured.
int PrintTable(const TCollector& collector, int repetitions) {
  std::vector<TComparison> rows = Comparisons();
  // Rows with equal Order stay in the order they were added, which keeps related figures together.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const TComparison& a, const TComparison& b) { return a.Order < b.Order; });
  char host[256] = "?";
  gethostname(host, sizeof host - 1);
  const std::time_t now = std::time(nullptr);
  char date[64];
  std::strftime(date, sizeof date, "%Y-%m-%d %H:%M %Z", std::localtime(&now));
  std::printf("\n\nGlyphloom benchmarks, %s, %ld cores, median of %d repetitions%s\n\n", date,
              sysconf(_SC_NPROCESSORS_ONLN), repetitions, smoke ? " (smoke run)" : "");
  std::printf("| figure | median | floor | median | ratio | target | |\n");
  std::printf("|---|---:|---|---:|---:|---:|---|\n");
  int broken = 0;
  for (const TComparison& row : rows) {
    auto figure = collector.results.find(row.FigureRun);
    auto floor = collector.results.find(row.FloorRun);
    double a = 0, b = 0;
    std::string figureText, floorText;
    bool measured = figure != collector.results.end() && figure->second.error.empty() &&
                    !figure->second.seconds.empty();
    // A counter row needs no floor run: its floor is a fixed byte count plus, optionally, a scaled
    // counter from the same figure run. With 32 MB fixed, a scale of 1.5 and 4 MB of pages, the
    // floor is 38 MB.
    if (measured && !row.Counter.empty()) {
      auto counter = figure->second.counters.find(row.Counter);
      measured = counter != figure->second.counters.end();
      if (measured) a = counter->second;
      b = row.FloorBytes;
      if (!row.FloorCounter.empty()) {
        auto bytes = figure->second.counters.find(row.FloorCounter);
        if (bytes != figure->second.counters.end()) b += bytes->second * row.FloorCounterScale;
      }
      figureText = row.CounterSeconds ? Seconds(a) : Megabytes(a);
      floorText = row.CounterSeconds ? Seconds(b) : Megabytes(b);
    } else if (measured) {
      // A timing row needs both runs to have succeeded, since its ratio divides one median by the
      // other.
      measured = floor != collector.results.end() && floor->second.error.empty() &&
                 !floor->second.seconds.empty();
      if (measured) {
        a = Median(figure->second.seconds);
        b = Median(floor->second.seconds);
        figureText = Seconds(a);
        floorText = Seconds(b);
      }
    }
    if (!measured) {
      // A filtered run leaves rows out; a benchmark that failed is reported.
      if (figure != collector.results.end() || floor != collector.results.end()) ++broken;
      if (figure == collector.results.end() && floor == collector.results.end()) continue;
      std::printf("| %s | – | %s | – | – | – | not measured |\n", row.Figure.c_str(),
                  row.Floor.c_str());
      continue;
    }
    const double ratio = b > 0 ? a / b : 0;
    char target[32] = "–";
    if (row.Target > 0) std::snprintf(target, sizeof target, "≤ %.2f", row.Target);
    // A target of zero or less makes the row informative, with no verdict. A MISS is printed but
    // not added to `broken`, so it leaves the exit status unchanged.
    const char* verdict = row.Target <= 0 ? "" : ratio <= row.Target ? "pass" : "MISS";
    std::printf("| %s | %s | %s | %s | %.2f | %s | %s |\n", row.Figure.c_str(), figureText.c_str(),
                row.Floor.c_str(), floorText.c_str(), ratio, target, verdict);
  }
  return broken;
}

}  // namespace

void AddComparison(TComparison comparison) {
  Comparisons().push_back(std::move(comparison));
}

// Holds the real answer only once main has read the arguments; a static initialiser that asks gets
// false.
bool SmokeRun() {
  return smoke;
}

namespace {

// The scratch folder and its removal when the program ends.
struct TScratchFolder {
  TScratchFolder() {
    path = std::filesystem::temp_directory_path() / "glyphloom-bench-XXXXXX";
    // mkdtemp overwrites the six X's in place, so `path` then holds the real folder name.
    if (mkdtemp(path.data()) == nullptr) {
      std::perror("mkdtemp");
      std::exit(2);
    }
  }
  ~TScratchFolder() {
    std::error_code ignored;
    // The error_code form keeps a failed removal from throwing out of a destructor at exit.
    std::filesystem::remove_all(path, ignored);
  }
  std::string path;
};

}  // namespace

const std::string& ScratchFolder() {
  // The folder is made on the first call and removed during static destruction, so the returned
  // reference stays valid throughout main.
  static const TScratchFolder folder;
  return folder.path;
}

int main(int argc, char** argv) {
  std::vector<std::string> given;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--smoke") == 0) {
      smoke = true;
    } else {
      given.emplace_back(argv[i]);
    }
  }
  const int repetitions = smoke ? 1 : 9;
  // Defaults first, so that an argument given on the command line wins.
  std::vector<std::string> arguments{argv[0],
                                     "--benchmark_repetitions=" + std::to_string(repetitions)};
  if (smoke) {
    arguments.emplace_back("--benchmark_min_time=0");
  } else {
    // Repetitions of the figures and their floors take turns, so a slow
    // stretch of the machine falls on both alike.
    arguments.emplace_back("--benchmark_enable_random_interleaving=true");
    arguments.emplace_back("--benchmark_min_time=0.5");
  }
  arguments.insert(arguments.end(), given.begin(), given.end());
  std::vector<char*> pointers;
  // These pointers reach into the strings of `arguments`, so that vector must not grow or change
  // from here on.
  for (std::string& a : arguments) pointers.push_back(a.data());
  int count = static_cast<int>(pointers.size());
  pointers.push_back(nullptr);
  // Initialize takes out the flags it knows and lowers `count`; whatever remains is unrecognised
  // and ends the program with status 2.
  benchmark::Initialize(&count, pointers.data());
  if (benchmark::ReportUnrecognizedArguments(count, pointers.data())) return 2;

  // Called for its effect: a folder that cannot be made stops the program before any benchmark
  // runs.
  ScratchFolder();
  TCollector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  const int broken = PrintTable(collector, repetitions);
  benchmark::Shutdown();
  // Status 1 means at least one row could not be measured.
  return broken == 0 ? 0 : 1;
}
