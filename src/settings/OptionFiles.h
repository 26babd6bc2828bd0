#pragma once
// Files of options, as compilers read theirs: "@FILE" on a command line, and
// a file of options the studio opens, stand for the words the file holds.

#include <string>
#include <vector>

// `args` with each "@FILE" before a "--" replaced by the words of FILE, as
// compilers read their option files: words are separated by blanks and line
// ends; '...' keeps everything up to the next ' as it is; "..." does the same
// but for \" and \\; outside quotes \ keeps the next character as it is; a
// line whose first character that is not blank is # is a comment; a file may
// name further @FILEs. The files read, in order, go to `read`. ESettingsError
// for a file that cannot be read, an unclosed quote, or files that name each
// other round.
std::vector<std::string> ExpandOptionFiles(const std::vector<std::string>& args,
                                           std::vector<std::string>& read);
