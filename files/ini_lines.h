#pragma once
// The line rules of INI texts, over any code unit: bytes of UTF-8 or
// windows-1250 (whose bytes below 0x80 are ASCII) and UTF-16 code units, so
// that a file can be edited in its own encoding without decoding it.
#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

namespace files {

// One line of an INI text, split into its content and its line end ("\n",
// "\r\n", a lone "\r" as older Mac editors write, or nothing for an
// unterminated last line).
template <class Char>
struct BasicIniLine {
  std::basic_string_view<Char> content;
  std::basic_string_view<Char> ending;
};
using IniLine = BasicIniLine<char>;

// The lines are found by searching for each break character on its own,
// each search picking up where the last one that was passed stopped: a
// line of millions of characters (an answer's Base64 text) costs two
// memchr scans, where find_first_of would call memchr for every character.
template <class Char>
std::vector<BasicIniLine<Char>> splitIniLines(std::basic_string_view<Char> text) {
  using View = std::basic_string_view<Char>;
  std::vector<BasicIniLine<Char>> lines;
  std::size_t start = 0;
  std::size_t nextCr = text.find(Char('\r'));  // npos, when there is none, is never passed
  std::size_t nextLf = text.find(Char('\n'));
  while (start < text.size()) {
    if (nextCr < start) nextCr = text.find(Char('\r'), start);
    if (nextLf < start) nextLf = text.find(Char('\n'), start);
    const std::size_t end = std::min(nextCr, nextLf);
    if (end == View::npos) {
      lines.push_back({text.substr(start), {}});
      break;
    }
    const bool crLf = end == nextCr && end + 1 == nextLf;
    const std::size_t next = end + (crLf ? 2 : 1);
    lines.push_back({text.substr(start, end - start), text.substr(end, next - end)});
    start = next;
  }
  return lines;
}

template <class Char>
std::basic_string_view<Char> trimIniBlanks(std::basic_string_view<Char> text) {
  const auto blank = [](Char c) {
    return c == Char(' ') || c == Char('\t') || c == Char('\r') || c == Char('\v') || c == Char('\f');
  };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// Compares a name from the file with an ASCII name, ignoring ASCII letter case.
template <class Char>
bool equalsIgnoringCase(std::basic_string_view<Char> a, std::string_view b) {
  const auto lower = [](auto c) -> unsigned long {
    const auto u = static_cast<unsigned long>(static_cast<std::make_unsigned_t<decltype(c)>>(c));
    return (u >= 'A' && u <= 'Z') ? u - 'A' + 'a' : u;
  };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](Char x, char y) { return lower(x) == lower(y); });
}

// The section name of a "[name]" line, or nothing for other lines.
template <class Char>
std::optional<std::basic_string_view<Char>> sectionNameOf(std::basic_string_view<Char> line) {
  line = trimIniBlanks(line);
  if (line.empty() || line.front() != Char('[')) return std::nullopt;
  const std::size_t close = line.find(Char(']'));
  if (close == std::basic_string_view<Char>::npos) return std::nullopt;
  return trimIniBlanks(line.substr(1, close - 1));
}

// The key name of a "key=value" line, or nothing for other lines (comments
// and lines without "=").
template <class Char>
std::optional<std::basic_string_view<Char>> keyNameOf(std::basic_string_view<Char> line) {
  line = trimIniBlanks(line);
  if (line.empty() || line.front() == Char(';') || line.front() == Char('[')) return std::nullopt;
  const std::size_t equals = line.find(Char('='));
  if (equals == std::basic_string_view<Char>::npos) return std::nullopt;
  return trimIniBlanks(line.substr(0, equals));
}

}  // namespace files
