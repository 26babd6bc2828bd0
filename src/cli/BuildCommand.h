#pragma once
// glyphloom-cli build [MANIFEST]: every atlas of a manifest that is not up to
// date, side by side, each as its own process with its own set of files.

#include <string>
#include <vector>

// `args` after "build". Errors go to standard error, one line each; the
// result is the exit code: that of the first atlas (in the manifest's order)
// that failed, else 0.
int RunBuildCommand(const std::vector<std::string>& args);
