/*
 * Looks up values in one pass over the split lines, tracking whether the current line lies in the
 * wanted section; the single-key lookup runs the same pass and copies its view out.
 */
#include "files/ini_reader.h"

#include "files/ini_lines.h"

namespace files {
namespace {

// It gets trimmed text, so blanks inside the quotes survive. The size check leaves a lone quote
// alone, since it is both front and back.
std::string_view unquote(std::string_view value) {
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') return value.substr(1, value.size() - 2);
  return value;
}

}  // namespace

std::optional<std::string> findIniValue(std::string_view text, std::string_view section, std::string_view key) {
  const std::optional<std::string_view> value = findIniValues(text, section, {key}).front();
  return value ? std::optional<std::string>(std::string(*value)) : std::nullopt;
}

std::vector<std::optional<std::string_view>> findIniValues(std::string_view text, std::string_view section,
                                                           const std::vector<std::string_view>& keys) {
  std::vector<std::optional<std::string_view>> values(keys.size());
  bool inSection = false;
  for (const IniLine& line : splitIniLines<char>(text)) {
    if (const auto name = sectionNameOf(line.content)) {
      inSection = equalsIgnoringCase(*name, section);
      continue;
    }
    if (!inSection) continue;
    const auto name = keyNameOf(line.content);
    if (!name) continue;
    for (std::size_t i = 0; i < keys.size(); ++i) {
      // A found value is kept, so the first occurrence wins even when the section comes again
      // further down.
      if (values[i] || !equalsIgnoringCase(*name, keys[i])) continue;
      const std::string_view content = line.content;
      values[i] = unquote(trimIniBlanks<char>(content.substr(content.find('=') + 1)));
    }
  }
  return values;
}

}  // namespace files
