/*
 * Walks the line once with a single index: the program's name first, then an argument per round.
 * An empty line still gives one part, an empty name.
 */
#include "platform/command_line.h"

namespace platform {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::vector<std::string> splitCommandLine(std::string_view line) {
  std::vector<std::string> parts;
  std::size_t i = 0;
  std::string name;
  if (i < line.size() && line[i] == '"') {
    ++i;
    while (i < line.size() && line[i] != '"') name += line[i++];
    if (i < line.size()) ++i;  // the closing quote
  }
  while (i < line.size() && !isBlank(line[i])) name += line[i++];
  parts.push_back(name);
  for (;;) {
    while (i < line.size() && isBlank(line[i])) ++i;
    if (i == line.size()) break;
    std::string argument;
    bool quoted = false;
    // Quotes only toggle: a"b c"d gives ab cd, "" gives an empty argument, and an unclosed quote
    // runs to the line's end.
    for (; i < line.size() && (quoted || !isBlank(line[i])); ++i) {
      if (line[i] == '"') {
        quoted = !quoted;
        continue;
      }
      argument += line[i];
    }
    parts.push_back(argument);
  }
  return parts;
}

}  // namespace platform
