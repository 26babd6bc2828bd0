#pragma once
// The program's arguments as UTF-8 text, whatever the system hands over.

#include <string>
#include <vector>

// The arguments after the program's name. On Linux they are argv as given;
// on Windows they are read from the wide command line, so that any name
// reaches the program whatever the code page, and the standard streams are
// set to write their bytes as given (no CR before LF).
std::vector<std::string> CommandLineArguments(int argc, char** argv);
