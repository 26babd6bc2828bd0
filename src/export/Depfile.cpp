/*
 * Turns lists of paths into one make rule and an empty rule for each input. DepfileText passes
 * each distinct path through MakeName, which escapes or refuses it, and the first refusal leaves
 * no text at all. The words for a refusal travel back through `refused`, and DepfileRefusal makes
 * the tail of a message from them.
 */
#include "export/Depfile.h"

#include <set>

std::optional<std::string> MakeName(std::string_view path, bool target, std::string* refused) {
  const auto refuse = [&](std::string what) -> std::optional<std::string> {
    if (refused) *refused = std::move(what);
    return std::nullopt;
  };
  std::string name;
  std::size_t backslashes = 0;  // those just before the character at hand
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\n' || c == '\r') return refuse("a line break");
    if (c == '\t') return refuse("a tab");
    if (byte < 0x20 || byte == 0x7F) return refuse("a control character");
    if (std::string_view(";|=*?\"'&<>^`").find(c) != std::string_view::npos ||
        (target && c == '%')) {
      return refuse(std::string("'") + c + "'");
    }
    if (c == ' ' || c == '#' || c == ':') {
      // A backslash before an escaped character would escape the escape.
      name.append(backslashes, '\\');
      name += '\\';
    } else if (c == '$') {
      name += '$';
    }
    name += c;
    backslashes = c == '\\' ? backslashes + 1 : 0;
  }
  // It would run into the space, colon or line break that DepfileText puts after the name.
  if (backslashes > 0) return refuse("a backslash at its end");
  return name;
}

std::optional<std::string> DepfileText(const std::vector<std::string>& outputs,
                                       const std::vector<std::string>& inputs, std::string* unnamed,
                                       std::string* refused) {
  const auto names = [&](const std::vector<std::string>& paths, bool targets,
                         std::vector<std::string>& into) -> bool {
    std::set<std::string> seen;
    for (const std::string& path : paths) {
      // The first occurrence keeps its place. Outputs and inputs have a set each, so a path in
      // both lists stands on both sides of the colon.
      if (!seen.insert(path).second) continue;
      const auto name = MakeName(path, targets, refused);
      if (!name) {
        if (unnamed) *unnamed = path;
        return false;
      }
      into.push_back(*name);
    }
    return true;
  };
  std::vector<std::string> targets, prerequisites;
  if (!names(outputs, true, targets) || !names(inputs, false, prerequisites)) return std::nullopt;
  std::string text;
  for (std::size_t i = 0; i < targets.size(); ++i) text += (i > 0 ? " " : "") + targets[i];
  text += ":";
  for (const std::string& name : prerequisites) text += " " + name;
  text += "\n";
  for (const std::string& name : prerequisites) text += name + ":\n";
  return text;
}

std::string DepfileRefusal(const std::string& refused) {
  if (refused == "a line break") return " holds a line break, which no rule of a depfile can name";
  return " holds " + refused + ", which make and ninja cannot both read in a depfile";
}
