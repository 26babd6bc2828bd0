#pragma once
// What a run of glyphloom-cli says and how it ends, shared by its layouts.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/Options.h"
#include "export/BMFont.h"
#include "export/FieldError.h"

// Writes to standard output as it is.
void Print(const std::string& text);

// Prints "glyphloom-cli: LINE" to standard error as one line and gives `code`.
int Fail(int code, const std::string& line);

// A descriptor field that the chosen --fnt form cannot carry, as the options
// that would carry it.
EUsageError FntUsageError(TFntForm form, const EFieldError& e);

// The descriptor in the chosen form (not None); EFieldError as the encoders.
std::vector<std::uint8_t> EncodeDescriptor(TFntForm form, const TBMFont& descriptor);

// The line that says why an output file was not written.
std::string WriteFailure(const std::string& file, const Exception& e);
