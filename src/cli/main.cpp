// glyphloom-cli: the window's atlas from the command line (--help).

#include "cli/Cli.h"
#include "platform/CommandLine.h"
#include "platform/ProcessHandlers.h"

int main(int argc, char** argv) {
  InstallProcessHandlers();
  return RunCli(CommandLineArguments(argc, argv));
}
