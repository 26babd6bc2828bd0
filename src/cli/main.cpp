// glyphloom-cli: the window's atlas from the command line (--help).

#include <string>
#include <vector>

#include "cli/Cli.h"
#include "platform/ProcessHandlers.h"

int main(int argc, char** argv) {
  InstallProcessHandlers();
  return RunCli(std::vector<std::string>(argv + 1, argv + argc));
}
