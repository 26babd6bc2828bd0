#pragma once
// The names of the output files and the writing of the extra ones.

#include <cstdint>
#include <string>
#include <vector>

// The Save command's image file name N: `path` when it contains ".bmp"
// (case included, anywhere in the path), else path + ".bmp".
std::string ImageFileName(const std::string& path);

// A sibling of the image file: N with a final ".bmp" replaced by `extension`
// (".png", ".fnt"), else N + extension.
std::string SiblingFileName(const std::string& imageName, const std::string& extension);

// The last component of a path, as a descriptor beside it names its page.
std::string BaseName(const std::string& path);

// True when something other than a folder is named `path`.
bool FileExists(const std::string& path);
bool IsFolder(const std::string& path);

// Creates or empties `path` and writes `bytes`, with the side files' I/O check
// (EInOutError with the message table's code).
void WriteWholeFile(const std::string& path, const std::vector<std::uint8_t>& bytes);
