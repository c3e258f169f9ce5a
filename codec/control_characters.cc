#include "codec/control_characters.h"

#include <cstdio>

namespace codec {
namespace {

// The length of the control character at the start of `text`, in bytes,
// and its code point; length 0 when it starts with none.
struct Control {
  std::size_t length = 0;
  unsigned codePoint = 0;
};

Control controlAt(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char first = byte(0);
  if (first < 0x20 || first == 0x7F) return {1, first};
  // U+0080 to U+009F: C2 80 to C2 9F.
  if (first == 0xC2 && text.size() >= 2 && byte(1) >= 0x80 && byte(1) <= 0x9F) return {2, byte(1)};
  // U+2028 and U+2029: E2 80 A8 and E2 80 A9.
  if (first == 0xE2 && text.size() >= 3 && byte(1) == 0x80 && (byte(2) == 0xA8 || byte(2) == 0xA9)) {
    return {3, 0x2000u + byte(2) - 0x80u};
  }
  return {};
}

// The text with each control character given to `replace`, along with the
// text that follows it.
template <class Replace>
std::string replaceControls(std::string_view text, Replace replace) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const Control control = controlAt(text);
    if (control.length == 0) {
      out += text.front();
      text.remove_prefix(1);
      continue;
    }
    text.remove_prefix(control.length);
    replace(out, control.codePoint, text);
  }
  return out;
}

}  // namespace

std::string controlsAsSpaces(std::string_view text) {
  return replaceControls(text, [](std::string& out, unsigned, std::string_view) { out += ' '; });
}

bool hasControlCharacter(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (controlAt(text.substr(i)).length != 0) return true;
  }
  return false;
}

std::string escapeControls(std::string_view text, LineBreaks lineBreaks) {
  return replaceControls(text, [lineBreaks](std::string& out, unsigned c, std::string_view following) {
    if (lineBreaks == LineBreaks::Keep && (c == '\n' || c == '\t')) {
      out += static_cast<char>(c);
    } else if (lineBreaks == LineBreaks::Keep && c == '\r' && following.starts_with('\n')) {
      // CR LF is one line break, kept as its LF.
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, c < 0x80 ? "\\x%02X" : "\\u%04X", c);
      out += escape;
    }
  });
}

}  // namespace codec
