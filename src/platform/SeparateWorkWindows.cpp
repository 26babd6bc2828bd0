// Work apart on Windows: a thread each. The core holds no process-wide
// mutable state on the build path, so pieces on threads side by side give
// what pieces in processes of their own give.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/SeparateWork.h"

struct TSeparateWork::TState {
  std::mutex Lock;
  std::condition_variable Changed;
  std::vector<std::thread> Threads;
  std::vector<TWorkEnded> Ended;  // not yet handed out
  std::size_t Running = 0;
};

TSeparateWork::TSeparateWork() : state_(std::make_unique<TState>()) {}

TSeparateWork::~TSeparateWork() {
  for (std::thread& thread : state_->Threads) thread.join();
}

bool TSeparateWork::Start(std::size_t key, TWork work) {
  TState& state = *state_;
  {
    std::lock_guard<std::mutex> hold(state.Lock);
    ++state.Running;
  }
  try {
    state.Threads.emplace_back([&state, key, work = std::move(work)] {
      TWorkEnded end{key, true, 1, 0, ""};
      try {
        end.Code = work(end.Said);
      } catch (...) {
        end.Code = 1;
      }
      std::lock_guard<std::mutex> hold(state.Lock);
      state.Ended.push_back(std::move(end));
      state.Changed.notify_all();
    });
  } catch (const std::system_error&) {
    std::lock_guard<std::mutex> hold(state.Lock);
    --state.Running;
    return false;
  }
  return true;
}

std::size_t TSeparateWork::Running() const {
  std::lock_guard<std::mutex> hold(state_->Lock);
  return state_->Running;
}

std::vector<TWorkEnded> TSeparateWork::Wait() {
  TState& state = *state_;
  std::unique_lock<std::mutex> hold(state.Lock);
  if (state.Running == 0) return {};
  state.Changed.wait_for(hold, std::chrono::milliseconds(100),
                         [&] { return !state.Ended.empty(); });
  std::vector<TWorkEnded> ended = std::move(state.Ended);
  state.Ended.clear();
  state.Running -= ended.size();
  return ended;
}
