/*
 * Builds the text of a depfile from the paths a build wrote and read. Each list is freed of
 * repeats and escaped through MakeName before any text is put together, so a path that cannot be
 * named yields no text.
 */
#include "export/Depfile.h"

#include <set>

std::optional<std::string> MakeName(std::string_view path) {
  std::string name;
  std::size_t backslashes = 0;  // those just before the character at hand
  for (char c : path) {
    if (c == '\n' || c == '\r') return std::nullopt;
    // With one backslash before a space, the name gets three before it: the one copied earlier,
    // one that doubles it, and one for the space.
    if (c == ' ' || c == '\t' || c == '#') {
      // A backslash before an escaped character would escape the escape.
      name.append(backslashes, '\\');
      name += '\\';
    } else if (c == '$') {
      name += '$';
    }
    name += c;
    backslashes = c == '\\' ? backslashes + 1 : 0;
  }
  return name;
}

std::optional<std::string> DepfileText(const std::vector<std::string>& outputs,
                                       const std::vector<std::string>& inputs,
                                       std::string* unnamed) {
  const auto names = [&](const std::vector<std::string>& paths,
                         std::vector<std::string>& into) -> bool {
    std::set<std::string> seen;
    for (const std::string& path : paths) {
      // Repeats are found per list by exact spelling, so a.txt and ./a.txt both stay.
      if (!seen.insert(path).second) continue;
      const auto name = MakeName(path);
      if (!name) {
        if (unnamed) *unnamed = path;
        return false;
      }
      into.push_back(*name);
    }
    return true;
  };
  std::vector<std::string> targets, prerequisites;
  if (!names(outputs, targets) || !names(inputs, prerequisites)) return std::nullopt;
  std::string text;
  for (std::size_t i = 0; i < targets.size(); ++i) text += (i > 0 ? " " : "") + targets[i];
  text += ":";
  for (const std::string& name : prerequisites) text += " " + name;
  text += "\n";
  for (const std::string& name : prerequisites) text += name + ":\n";
  return text;
}
