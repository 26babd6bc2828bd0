#pragma once
#include <string>
#include <vector>

// The font families that fontconfig knows, sorted without regard to case,
// each once.
std::vector<std::string> InstalledFamilies();
