#pragma once
// What each program's main does once, first thing, for the files it writes;
// the library itself installs no handler and changes no limit, so a program
// that embeds it keeps its own.

// SIGXFSZ ignored: a write beyond the file-size limit fails with EFBIG and is
// told as a write error rather than ending the process. SIGINT, SIGTERM and
// SIGHUP, those not ignored (a run under nohup keeps ignoring SIGHUP), remove
// the named new files before they take their course and wait while a set is
// renamed into place (Temporaries.h). The soft limit of open files raised
// towards the hard one, so that a set of many pages has a descriptor for
// each of its new files at once. On Windows, the console's Ctrl+C and
// Ctrl+Break do what those signals do. Once a process; later calls do
// nothing.
void InstallProcessHandlers();
