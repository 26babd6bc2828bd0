#pragma once
// What the table of `make bench` compares: each row a figure, the floor it is
// held against, both measured in the same run, and the target for their
// ratio. The parts of the benchmark register their rows beside their
// benchmarks, so a part that is not built adds no row.

#include <string>
#include <utility>

struct TComparison {
  int Order = 0;          // rows are printed by this key
  std::string Figure;     // what is measured
  std::string Floor;      // what it is compared with
  std::string FigureRun;  // benchmark names
  std::string FloorRun;
  double Target = 0;  // the ratio figure / floor must not exceed this; 0: none
  // Set for a memory row: the figure is this counter of FigureRun (bytes) and
  // the floor the constant FloorBytes.
  std::string Counter;
  double FloorBytes = 0;
  std::string FloorCounter;      // set: this counter of FigureRun is added to FloorBytes
  double FloorCounterScale = 1;  // times this
  // The counter and FloorBytes are seconds instead of bytes.
  bool CounterSeconds = false;
};

void AddComparison(TComparison comparison);
// A row of two timed benchmarks.
inline void AddComparison(int order, std::string figure, std::string floor, std::string figureRun,
                          std::string floorRun, double target) {
  TComparison row;
  row.Order = order;
  row.Figure = std::move(figure);
  row.Floor = std::move(floor);
  row.FigureRun = std::move(figureRun);
  row.FloorRun = std::move(floorRun);
  row.Target = target;
  AddComparison(std::move(row));
}

// Whether the run is the quick pass that only keeps the benchmarks working.
bool SmokeRun();

// A fresh folder for files a benchmark writes; removed at exit.
const std::string& ScratchFolder();
