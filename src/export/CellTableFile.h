#pragma once
#include <string>

#include "atlas/CharSize.h"

// Writes the 8192 bytes of `table` to imageName + ".crd" in one write,
// replacing the file; EInOutError on any failure.
void WriteCellTableFile(const std::string& imageName, const TCharSizeArr& table);
