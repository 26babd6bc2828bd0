#pragma once
// open()'s flags on Windows. Every descriptor the program opens asks for
// O_CLOEXEC, so that is where Windows' own two flags for the same intent go:
// not inherited by child processes, and bytes as they are (the C run time
// otherwise opens files in text mode, turning CR LF into LF as it reads).

#include_next <fcntl.h>

#ifndef O_CLOEXEC
#define O_CLOEXEC (_O_NOINHERIT | _O_BINARY)
#endif
