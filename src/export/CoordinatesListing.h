#pragma once
#include <string>

#include "atlas/CharSize.h"

// Writes imageName + ".txt": "Font coordinates:" and one line per entry 0..255,
// each ended by CR LF, floats in the program's decimal separator; EInOutError
// on any failure.
void WriteCoordinatesListing(const std::string& imageName, const TCharSizeArr& table);
