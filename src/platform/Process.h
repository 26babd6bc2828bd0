#pragma once
// Work in a process of its own: a forked child that runs a function and
// says what it has to say on a pipe, which its parent reads until it closes.
// One child's crash or exhausted memory then ends that work alone.

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct TChildProcess {
  pid_t Pid = -1;
  int Pipe = -1;  // the parent's end, to read
};

struct TChildEnd {
  bool Exited = false;  // by its own exit, with Code; else by Signal
  int Code = 0;
  int Signal = 0;
};

// Forks a child that runs `body` with the write end of its pipe and exits
// with what `body` returns, its standard streams flushed. None when no pipe
// or process can be made.
std::optional<TChildProcess> StartChild(const std::function<int(int pipe)>& body);

// The indexes of `pipes` that have something to read or have closed, after
// waiting at most `timeoutMs`; none when the wait was interrupted.
std::vector<std::size_t> ReadablePipes(const std::vector<int>& pipes, int timeoutMs);

// Appends what the pipe holds now; false once it has closed or failed.
bool ReadPipe(int pipe, std::string& into);

// Writes all of `bytes`, as far as the pipe takes them.
void WritePipe(int pipe, std::string_view bytes);

// Waits for the child to end and closes its pipe.
TChildEnd WaitForChild(TChildProcess& child);
