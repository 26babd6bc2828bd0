// Windows has no SIGXFSZ and no limit of open files to raise: a program's
// handler is the console's, for Ctrl+C and Ctrl+Break.
#include "platform/ProcessHandlers.h"
#include "platform/Temporaries.h"

void InstallProcessHandlers() {
  InstallTemporaryCleanup();
}
