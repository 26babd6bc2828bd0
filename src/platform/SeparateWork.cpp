/*
 * Runs each piece of work in a forked child and gathers its answer through a pipe. The child sends
 * its text only after the work has returned, then exits with the code. The parent keeps one record
 * per child, and repeated Wait calls add to its text until the pipe ends, when the child is reaped
 * and its record handed out. A text larger than the pipe can hold keeps its child alive until Wait
 * has drained enough of it.
 */
#include "platform/SeparateWork.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

struct TSeparateWork::TState {
  struct TChild {
    std::size_t Key = 0;
    pid_t Pid = -1;
    int Pipe = -1;
    std::string Said;
  };
  std::vector<TChild> Running;
};

TSeparateWork::TSeparateWork() : state_(std::make_unique<TState>()) {}

TSeparateWork::~TSeparateWork() {
  // Children still running are waited for, not killed, and their text is dropped.
  for (TState::TChild& child : state_->Running) {
    ::close(child.Pipe);
    int status = 0;
    while (::waitpid(child.Pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
}

bool TSeparateWork::Start(std::size_t key, TWork work) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    std::string said;
    int code = 1;
    try {
      code = work(said);
    } catch (...) {
      // Text gathered before the exception is still sent below.
      code = 1;
    }
    for (std::size_t at = 0; at < said.size();) {
      const ssize_t put = ::write(fds[1], said.data() + at, said.size() - at);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) break;
      at += static_cast<std::size_t>(put);
    }
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(code);
  }
  ::close(fds[1]);
  if (pid < 0) {
    ::close(fds[0]);
    return false;
  }
  state_->Running.push_back({key, pid, fds[0], ""});
  return true;
}

std::size_t TSeparateWork::Running() const {
  return state_->Running.size();
}

std::vector<TWorkEnded> TSeparateWork::Wait() {
  std::vector<TWorkEnded> ended;
  std::vector<TState::TChild>& running = state_->Running;
  if (running.empty()) return ended;
  // Whatever a child says, until its pipe closes: it has ended then.
  std::vector<pollfd> polled;
  for (const TState::TChild& child : running) polled.push_back({child.Pipe, POLLIN, 0});
  if (::poll(polled.data(), polled.size(), 100) < 0) return ended;
  // Backwards, because erasing entry k shifts the later ones: with three children, erasing index 1
  // leaves index 0 still matching its entry in polled.
  for (std::size_t k = polled.size(); k-- > 0;) {
    if (polled[k].revents == 0) continue;
    char buffer[4096];
    const ssize_t got = ::read(running[k].Pipe, buffer, sizeof buffer);
    if (got > 0) {
      running[k].Said.append(buffer, static_cast<std::size_t>(got));
      // One read per child in each call: 10000 bytes need at least three, 4096, 4096 and 1808, and
      // a further one to see the end.
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    TState::TChild& child = running[k];
    int status = 0;
    while (::waitpid(child.Pid, &status, 0) < 0 && errno == EINTR) {
    }
    ::close(child.Pipe);
    TWorkEnded end{child.Key, WIFEXITED(status), WIFEXITED(status) ? WEXITSTATUS(status) : 0,
                   WIFSIGNALED(status) ? WTERMSIG(status) : 0, std::move(child.Said)};
    ended.push_back(std::move(end));
    running.erase(running.begin() + static_cast<std::ptrdiff_t>(k));
  }
  return ended;
}
