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
    replace(out, control.codePoint);
    text.remove_prefix(control.length);
  }
  return out;
}

}  // namespace

std::string controlsAsSpaces(std::string_view text) {
  return replaceControls(text, [](std::string& out, unsigned) { out += ' '; });
}

bool hasControlCharacter(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (controlAt(text.substr(i)).length != 0) return true;
  }
  return false;
}

std::string escapeControls(std::string_view text, LineBreaks lineBreaks) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const Control control = controlAt(text.substr(i));
    if (control.length == 0) {
      out += text[i++];
      continue;
    }
    const unsigned c = control.codePoint;
    const bool crLf = c == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
    if (lineBreaks == LineBreaks::Keep && (c == '\n' || c == '\t' || crLf)) {
      out += static_cast<char>(c);
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, c < 0x80 ? "\\x%02X" : "\\u%04X", c);
      out += escape;
    }
    i += control.length;
  }
  return out;
}

}  // namespace codec
