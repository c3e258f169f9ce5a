#include "files/ini_writer.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "codec/control_characters.h"
#include "files/ini_text.h"

namespace files {
namespace {

// A value stays on its line, and holds no NUL or other control byte
// that readers of the file trip over.
std::string singleLine(std::string_view value) { return codec::controlsAsSpaces(value); }

std::string_view lineEndOf(const std::vector<IniLine>& lines) {
  for (const IniLine& line : lines) {
    if (!line.ending.empty()) return line.ending;
  }
  return "\n";
}

struct Placement {
  std::optional<std::size_t> keyLine;      // the line holding the key
  std::optional<std::size_t> sectionEnd;   // the line after which a new key goes
};

Placement locate(const std::vector<IniLine>& lines, std::string_view section, std::string_view key) {
  Placement placement;
  bool inSection = false;
  bool sectionSeen = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view content = lines[i].content;
    if (const auto name = sectionNameOf(content)) {
      if (sectionSeen && inSection) break;  // only the first such section is written
      inSection = equalsIgnoringCase(*name, section);
      if (inSection) {
        sectionSeen = true;
        placement.sectionEnd = i;
      }
      continue;
    }
    if (!inSection) continue;
    if (!trimIniBlanks(content).empty()) placement.sectionEnd = i;
    const auto name = keyNameOf(content);
    if (name && equalsIgnoringCase(*name, key)) {
      placement.keyLine = i;
      break;
    }
  }
  return placement;
}

}  // namespace

std::string setIniValue(std::string_view fileBytes, std::string_view section, std::string_view key,
                        std::string_view value) {
  const DecodedText decoded = decodeIniText(fileBytes);
  const std::vector<IniLine> lines = splitIniLines(decoded.utf8);
  const std::string_view lineEnd = lineEndOf(lines);
  const Placement placement = locate(lines, section, key);
  const std::string entry = std::string(key) + "=" + singleLine(value);

  std::string text;
  text.reserve(decoded.utf8.size() + entry.size() + section.size() + 8);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const IniLine& line = lines[i];
    if (placement.keyLine == i) {
      // Keep the key as the file spells it, and its blanks before "=".
      const std::size_t equals = line.content.find('=');
      text.append(line.content.substr(0, equals + 1)).append(singleLine(value)).append(line.ending);
      continue;
    }
    text.append(line.content).append(line.ending);
    if (!placement.keyLine && placement.sectionEnd == i) {
      if (line.ending.empty()) text.append(lineEnd);
      text.append(entry).append(lineEnd);
    }
  }
  if (!placement.sectionEnd) {
    if (!lines.empty() && lines.back().ending.empty()) text.append(lineEnd);
    text.append("[").append(section).append("]").append(lineEnd);
    text.append(entry).append(lineEnd);
  }
  return encodeIniText(text, decoded.encoding);
}

}  // namespace files
