#include "files/ini_reader.h"

#include "files/ini_lines.h"

namespace files {
namespace {

std::string_view unquote(std::string_view value) {
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') return value.substr(1, value.size() - 2);
  return value;
}

}  // namespace

std::optional<std::string> findIniValue(std::string_view text, std::string_view section, std::string_view key) {
  bool inSection = false;
  for (const IniLine& line : splitIniLines<char>(text)) {
    if (const auto name = sectionNameOf(line.content)) {
      inSection = equalsIgnoringCase(*name, section);
      continue;
    }
    if (!inSection) continue;
    const auto name = keyNameOf(line.content);
    if (!name || !equalsIgnoringCase(*name, key)) continue;
    const std::string_view content = line.content;
    const std::string_view value = trimIniBlanks<char>(content.substr(content.find('=') + 1));
    return std::string(unquote(value));
  }
  return std::nullopt;
}

}  // namespace files
