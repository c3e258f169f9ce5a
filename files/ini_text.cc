#include "files/ini_text.h"

#include <algorithm>

#include "codec/utf8.h"
#include "codec/windows1250.h"

namespace files {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
constexpr std::string_view kUtf16BeBom = "\xFE\xFF";

}  // namespace

DecodedText decodeIniText(std::string_view bytes) {
  if (bytes.starts_with(kUtf8Bom)) {
    return {TextEncoding::Utf8WithBom, codec::sanitizeUtf8(bytes.substr(kUtf8Bom.size()))};
  }
  if (bytes.starts_with(kUtf16LeBom)) {
    return {TextEncoding::Utf16LittleEndian,
            codec::utf16ToUtf8(bytes.substr(2), codec::Utf16Order::LittleEndian)};
  }
  if (bytes.starts_with(kUtf16BeBom)) {
    return {TextEncoding::Utf16BigEndian, codec::utf16ToUtf8(bytes.substr(2), codec::Utf16Order::BigEndian)};
  }
  if (codec::isValidUtf8(bytes)) return {TextEncoding::Utf8, std::string(bytes)};
  return {TextEncoding::Windows1250, codec::windows1250ToUtf8(bytes)};
}

std::string encodeIniText(std::string_view utf8, TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::Utf8: return std::string(utf8);
    case TextEncoding::Utf8WithBom: return std::string(kUtf8Bom) + std::string(utf8);
    case TextEncoding::Utf16LittleEndian:
      return std::string(kUtf16LeBom) + codec::utf8ToUtf16(utf8, codec::Utf16Order::LittleEndian);
    case TextEncoding::Utf16BigEndian:
      return std::string(kUtf16BeBom) + codec::utf8ToUtf16(utf8, codec::Utf16Order::BigEndian);
    case TextEncoding::Windows1250: return codec::utf8ToWindows1250(utf8);
  }
  return std::string(utf8);
}

std::vector<IniLine> splitIniLines(std::string_view text) {
  std::vector<IniLine> lines;
  while (!text.empty()) {
    const std::size_t lf = text.find('\n');
    if (lf == std::string_view::npos) {
      lines.push_back({text, {}});
      break;
    }
    const std::size_t end = (lf > 0 && text[lf - 1] == '\r') ? lf - 1 : lf;
    lines.push_back({text.substr(0, end), text.substr(end, lf + 1 - end)});
    text.remove_prefix(lf + 1);
  }
  return lines;
}

std::string_view trimIniBlanks(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

std::optional<std::string_view> sectionNameOf(std::string_view line) {
  line = trimIniBlanks(line);
  if (!line.starts_with('[')) return std::nullopt;
  const std::size_t close = line.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  return trimIniBlanks(line.substr(1, close - 1));
}

std::optional<std::string_view> keyNameOf(std::string_view line) {
  line = trimIniBlanks(line);
  if (line.empty() || line.front() == ';' || line.front() == '[') return std::nullopt;
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  return trimIniBlanks(line.substr(0, equals));
}

}  // namespace files
