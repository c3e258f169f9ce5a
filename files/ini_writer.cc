#include "files/ini_writer.h"

#include <optional>

#include "codec/control_characters.h"
#include "codec/utf8.h"
#include "codec/windows1250.h"
#include "files/ini_lines.h"
#include "files/ini_text.h"

namespace files {
namespace {

template <class Char>
using Text = std::basic_string<Char>;
template <class Char>
using View = std::basic_string_view<Char>;

template <class Char>
Text<Char> ascii(std::string_view text) {
  return Text<Char>(text.begin(), text.end());
}

template <class Char>
View<Char> lineEndOf(const std::vector<BasicIniLine<Char>>& lines) {
  static const Text<Char> lf = ascii<Char>("\n");
  for (const auto& line : lines) {
    if (!line.ending.empty()) return line.ending;
  }
  return lf;
}

struct Placement {
  std::optional<std::size_t> keyLine;      // the line holding the key
  std::optional<std::size_t> sectionEnd;   // the line after which a new key goes
};

template <class Char>
Placement locate(const std::vector<BasicIniLine<Char>>& lines, std::string_view section, std::string_view key) {
  Placement placement;
  bool inSection = false;
  bool sectionSeen = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const View<Char> content = lines[i].content;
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

// One key set in a text of the file's own code units; `value` is already
// in them.
template <class Char>
Text<Char> setValue(View<Char> fileText, std::string_view section, std::string_view key, View<Char> value) {
  const auto lines = splitIniLines(fileText);
  const View<Char> lineEnd = lineEndOf(lines);
  const Placement placement = locate(lines, section, key);
  Text<Char> entry = ascii<Char>(key);
  entry += Char('=');
  entry.append(value);

  Text<Char> text;
  text.reserve(fileText.size() + entry.size() + section.size() + 8);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto& line = lines[i];
    if (placement.keyLine == i) {
      // Keep the key as the file spells it, and its blanks before "=".
      const std::size_t equals = line.content.find(Char('='));
      text.append(line.content.substr(0, equals + 1)).append(value).append(line.ending);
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
    text.append(ascii<Char>("[")).append(ascii<Char>(section)).append(ascii<Char>("]")).append(lineEnd);
    text.append(entry).append(lineEnd);
  }
  return text;
}

template <class Char, class Encode>
Text<Char> setValues(Text<Char> text, std::string_view section, const IniValues& values, Encode encode) {
  for (const auto& [key, value] : values) {
    const Text<Char> encoded = encode(codec::controlsAsSpaces(value));
    text = setValue<Char>(text, section, key, encoded);
  }
  return text;
}

codec::Utf16Order orderOf(TextEncoding encoding) {
  return encoding == TextEncoding::Utf16LittleEndian ? codec::Utf16Order::LittleEndian : codec::Utf16Order::BigEndian;
}

std::u16string unitsOf(std::string_view bytes, codec::Utf16Order order) {
  std::u16string units(bytes.size() / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i) {
    const auto first = static_cast<unsigned char>(bytes[2 * i]);
    const auto second = static_cast<unsigned char>(bytes[2 * i + 1]);
    units[i] = static_cast<char16_t>(order == codec::Utf16Order::LittleEndian ? (second << 8 | first)
                                                                              : (first << 8 | second));
  }
  return units;
}

std::string bytesOf(std::u16string_view units, codec::Utf16Order order) {
  std::string bytes;
  bytes.reserve(units.size() * 2);
  for (const char16_t unit : units) {
    const char high = static_cast<char>(unit >> 8);
    const char low = static_cast<char>(unit & 0xFF);
    if (order == codec::Utf16Order::LittleEndian) bytes.append({low, high});
    else bytes.append({high, low});
  }
  return bytes;
}

}  // namespace

std::string setIniValues(std::string_view fileBytes, std::string_view section, const IniValues& values) {
  const TextEncoding encoding = detectIniEncoding(fileBytes);
  const std::string_view bom = fileBytes.substr(0, byteOrderMarkLength(encoding));
  std::string_view body = fileBytes.substr(bom.size());

  if (encoding == TextEncoding::Utf16LittleEndian || encoding == TextEncoding::Utf16BigEndian) {
    const codec::Utf16Order order = orderOf(encoding);
    // An odd last byte is no code unit; it stays where it was, at the end.
    const std::string_view oddByte = body.substr(body.size() - body.size() % 2);
    body.remove_suffix(oddByte.size());
    const std::u16string edited = setValues<char16_t>(unitsOf(body, order), section, values, [&](const std::string& v) {
      return unitsOf(codec::utf8ToUtf16(v, order), order);
    });
    return std::string(bom) + bytesOf(edited, order) + std::string(oddByte);
  }
  const std::string edited = setValues<char>(std::string(body), section, values, [&](const std::string& v) {
    return encoding == TextEncoding::Windows1250 ? codec::utf8ToWindows1250(v) : codec::sanitizeUtf8(v);
  });
  return std::string(bom) + edited;
}

std::string setIniValue(std::string_view fileBytes, std::string_view section, std::string_view key,
                        std::string_view value) {
  return setIniValues(fileBytes, section, {{std::string(key), std::string(value)}});
}

}  // namespace files
