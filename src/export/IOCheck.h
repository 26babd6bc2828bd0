#pragma once
// The I/O check of the side-file writers: turns a failed open, write or close
// into EInOutError with the code of the message table.

// The I/O error code for a system errno: ENOENT, ENOTDIR, ENAMETOOLONG -> 3;
// EMFILE, ENFILE -> 4; EACCES, EPERM, EISDIR, EROFS, ETXTBSY -> 5; any other
// errno as it is.
int InOutCodeFromErrno(int err);

// Raises EInOutError for `errnoValue` when it is not 0.
void InOutCheck(int errnoValue);

// Code of a block write that wrote fewer bytes than asked without an error.
inline constexpr int kShortWriteCode = 101;
