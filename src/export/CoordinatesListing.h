#pragma once
#include <string>

#include "atlas/CharSize.h"
#include "platform/RunTime.h"

// Writes imageName + ".txt": "Font coordinates:" and one line per entry 0..255,
// each ended by CR LF, floats with `separator` (the window's DecimalSeparator
// unless given); EInOutError on any failure.
void WriteCoordinatesListing(const std::string& imageName, const TCharSizeArr& table,
                             char separator = DecimalSeparator);
