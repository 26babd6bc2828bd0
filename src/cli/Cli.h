#pragma once
#include <string>
#include <vector>

// Carries out one command line (without the program name): renders and saves
// the atlas, or prints what was asked for. Errors go to standard error as one
// line; the result is the exit code (ExitCodes.h). Standard output is closed
// at the end: a write to it that failed is an I/O error.
int RunCli(const std::vector<std::string>& args);

enum class TBuildOutcome;
// The exit code of a build's outcome.
int ExitCodeOf(TBuildOutcome outcome);
