#pragma once
// The scatter-gather block the output writers hand around, for a system
// without writev: OutputFileWindows.cpp writes the blocks one after another.

#include <cstddef>

struct iovec {
  void* iov_base;
  std::size_t iov_len;
};

#ifndef IOV_MAX
#define IOV_MAX 1024
#endif
