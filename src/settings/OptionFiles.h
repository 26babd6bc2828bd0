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
// for a file that cannot be read or is not a plain file (a FIFO, a device),
// an unclosed quote, files that name each other round or more than 16 deep,
// and files that give more than 100,000 words or 4 MB together.
std::vector<std::string> ExpandOptionFiles(const std::vector<std::string>& args,
                                           std::vector<std::string>& read);
// The words of one option file's `text`, split as above; `name` is the file
// its errors name.
std::vector<std::string> OptionFileWords(const std::string& name, const std::string& text);
