#pragma once
// The error of the file encoders: a value that a file form cannot carry. The
// message names the field and the reason in the file's own terms; the caller
// that chose the form (the command line, say) adds what the user can change.

#include <string>

#include "platform/Exceptions.h"

enum class TFieldFault {
  Quote,       // a double quote or a line break in a text form's quoted string
  NotXmlText,  // a control character or bytes that are not UTF-8 in an XML document
  ZeroByte,    // a zero byte in a string of the binary form
  OutOfRange,  // a number beyond the width of its binary field
  NotUtf8,     // bytes that are not UTF-8 in a JSON document
  PageNames,   // page names of different lengths in the binary form
  NoPlace,     // what a layout has no place for (msdf-json: a second page, packed channels)
};

class EFieldError : public Exception {
 public:
  EFieldError(TFieldFault fault, std::string field, std::string message)
      : Exception(std::move(message)), Fault(fault), Field(std::move(field)) {}

  TFieldFault Fault;
  std::string Field;  // "face name", "page file name", "cell y", ...
};
