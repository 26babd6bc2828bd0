#pragma once
// Pieces of work run side by side, each apart from the others: on Linux in
// a process of its own (fork), so that one that crashes or is killed takes
// no other with it; on Windows, which cannot fork, on a thread of its own.
// Each piece answers with an exit code and the text it says back.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct TWorkEnded {
  std::size_t Key = 0;
  bool Exited = true;  // false: its process was ended from outside (Linux)
  int Code = 0;        // what the work returned, when it Exited
  int Signal = 0;      // the signal that ended its process, when known
  std::string Said;    // the text it said back
};

class TSeparateWork {
 public:
  // Fills `said`, returns the exit code.
  using TWork = std::function<int(std::string& said)>;

  TSeparateWork();
  ~TSeparateWork();
  TSeparateWork(const TSeparateWork&) = delete;
  TSeparateWork& operator=(const TSeparateWork&) = delete;

  // Starts `work` under `key`; false when the system can start no more.
  bool Start(std::size_t key, TWork work);
  std::size_t Running() const;
  // Waits a moment (a tenth of a second at most) for work to end, and gives
  // what has ended since the last call.
  std::vector<TWorkEnded> Wait();

 private:
  struct TState;
  std::unique_ptr<TState> state_;
};
