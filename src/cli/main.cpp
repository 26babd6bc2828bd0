// glyphloom-cli: the window's atlas from the command line (--help).

#include "cli/Cli.h"
#include "platform/CommandLine.h"

int main(int argc, char** argv) {
  return RunCli(CommandLineArguments(argc, argv));
}
