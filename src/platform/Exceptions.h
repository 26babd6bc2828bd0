#pragma once
// The error classes of the run-time layer. Every failure of the program is one
// of these; the application object shows Message in the error box.

#include <exception>
#include <string>

class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : Message(std::move(message)) {}
  const char* what() const noexcept override { return Message.c_str(); }

  std::string Message;
};

// A text that is not a number ("'%s' is not a valid integer value").
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

// A failed open, write or close of a side file; carries the I/O error code
// (system codes 2-5, run-time codes 100, 101, 106, any other errno as is).
class EInOutError : public Exception {
 public:
  explicit EInOutError(int code, int systemError = 0);
  static std::string MessageFor(int code);

  int ErrorCode;
  int SystemError;  // the errno it came from; 0 when none
};

// The image file could not be created or emptied.
class EFCreateError : public Exception {
 public:
  explicit EFCreateError(const std::string& path) : Exception("Cannot create file " + path) {}
};

// A write to the image file failed.
class EWriteError : public Exception {
 public:
  EWriteError() : Exception("Stream write error") {}
};

// A bitmap size that this machine cannot hold.
class EOutOfResources : public Exception {
 public:
  EOutOfResources() : Exception("Out of system resources") {}
  using Exception::Exception;
};

// A bitmap operation given values it cannot work with (a negative size).
class EInvalidGraphic : public Exception {
 public:
  using Exception::Exception;
};

// A font that cannot be used: a file FreeType cannot read, a face that cannot
// be sized, a name no installed face can stand in for.
class EFontError : public Exception {
 public:
  using Exception::Exception;
};

// 0 / 0 in a texture coordinate.
class EInvalidOp : public Exception {
 public:
  EInvalidOp() : Exception("Invalid floating point operation") {}
};

// n / 0 (n > 0) in a texture coordinate.
class EZeroDivide : public Exception {
 public:
  EZeroDivide() : Exception("Floating point division by zero") {}
};
