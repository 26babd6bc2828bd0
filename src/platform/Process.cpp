/*
 * Forks children that each write to a pipe, and lets the parent poll, read and reap them. The
 * parent keeps reading a ready pipe until the read reports its end, and only then waits for the
 * child, because waiting also closes the pipe and drops whatever is still unread.
 */
#include "platform/Process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

std::optional<TChildProcess> StartChild(const std::function<int(int pipe)>& body) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
  // Text still buffered in stdio would be copied by the fork and could be printed by both
  // processes.
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    const int code = body(fds[1]);
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(code);
  }
  ::close(fds[1]);
  if (pid < 0) {
    ::close(fds[0]);
    return std::nullopt;
  }
  return TChildProcess{pid, fds[0]};
}

std::vector<std::size_t> ReadablePipes(const std::vector<int>& pipes, int timeoutMs) {
  std::vector<pollfd> polled;
  for (const int pipe : pipes) polled.push_back({pipe, POLLIN, 0});
  std::vector<std::size_t> ready;
  if (::poll(polled.data(), polled.size(), timeoutMs) < 0) return ready;
  for (std::size_t k = 0; k < polled.size(); ++k) {
    // Any event counts, not only POLLIN: a closed pipe may show POLLHUP alone and has to be read
    // for its end to be noticed.
    if (polled[k].revents != 0) ready.push_back(k);
  }
  return ready;
}

bool ReadPipe(int pipe, std::string& into) {
  char buffer[4096];
  const ssize_t got = ::read(pipe, buffer, sizeof buffer);
  if (got > 0) {
    into.append(buffer, static_cast<std::size_t>(got));
    return true;
  }
  // Zero bytes means the pipe has ended; an interrupted read lost nothing, so the caller goes on.
  return got < 0 && errno == EINTR;
}

void WritePipe(int pipe, std::string_view bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    const ssize_t put = ::write(pipe, bytes.data() + at, bytes.size() - at);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) break;
    at += static_cast<std::size_t>(put);
  }
}

TChildEnd WaitForChild(TChildProcess& child) {
  int status = 0;
  while (::waitpid(child.Pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (child.Pipe >= 0) ::close(child.Pipe);
  child.Pipe = -1;
  TChildEnd end;
  end.Exited = WIFEXITED(status);
  end.Code = end.Exited ? WEXITSTATUS(status) : 0;
  end.Signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return end;
}
