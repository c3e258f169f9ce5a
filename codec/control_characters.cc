#include "codec/control_characters.h"

#include "codec/utf8.h"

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
  if (first != 0xE2 || text.size() < 3) return {};
  // U+2028, U+2029 and U+202A to U+202E: E2 80 A8 to E2 80 AE.
  if (byte(1) == 0x80 && byte(2) >= 0xA8 && byte(2) <= 0xAE) return {3, 0x2000u + byte(2) - 0x80u};
  // U+2066 to U+2069: E2 81 A6 to E2 81 A9.
  if (byte(1) == 0x81 && byte(2) >= 0xA6 && byte(2) <= 0xA9) return {3, 0x2040u + byte(2) - 0x80u};
  return {};
}

// Whether a byte can begin a control character: a C0 control, DEL, or the
// lead byte of U+0080 to U+009F or of U+2028 to U+2069.
constexpr bool mayBeginControl(unsigned char b) { return b < 0x20 || b == 0x7F || b == 0xC2 || b == 0xE2; }

// Appends the text with each control character given to `replace`, along
// with the text that follows it; the stretches between them are appended
// whole.
template <class Replace>
void appendReplacingControls(std::string& out, std::string_view text, Replace replace) {
  std::size_t plain = 0;  // where the text not yet appended begins
  std::size_t i = 0;
  while (i < text.size()) {
    if (!mayBeginControl(static_cast<unsigned char>(text[i]))) {
      ++i;
      continue;
    }
    const Control control = controlAt(text.substr(i));
    if (control.length == 0) {
      ++i;
      continue;
    }
    out.append(text.substr(plain, i - plain));
    i += control.length;
    plain = i;
    replace(out, control.codePoint, text.substr(i));
  }
  out.append(text.substr(plain));
}

template <class Replace>
std::string replaceControls(std::string_view text, Replace replace) {
  std::string out;
  out.reserve(text.size());
  appendReplacingControls(out, text, replace);
  return out;
}

// "\xHH" for a byte or C0 control, "\uHHHH" for a code point past ASCII,
// as printf's "%02X" and "%04X" write them.
enum class Escaped { Byte, CodePoint };
void appendEscape(std::string& to, unsigned value, Escaped form) {
  constexpr std::string_view kHex = "0123456789ABCDEF";
  const int digits = form == Escaped::Byte ? 2 : 4;
  to += form == Escaped::Byte ? "\\x" : "\\u";
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) to += kHex[(value >> shift) & 0xF];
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

void appendEscapingControls(std::string& out, std::string_view text, LineBreaks lineBreaks) {
  appendReplacingControls(out, text, [lineBreaks](std::string& to, unsigned c, std::string_view following) {
    if (lineBreaks == LineBreaks::Keep && (c == '\n' || c == '\t')) {
      to += static_cast<char>(c);
    } else if (lineBreaks == LineBreaks::Keep && c == '\r' && following.starts_with('\n')) {
      // CR LF is one line break, kept as its LF.
    } else {
      appendEscape(to, c, c < 0x80 ? Escaped::Byte : Escaped::CodePoint);
    }
  });
}

std::string escapeControls(std::string_view text, LineBreaks lineBreaks) {
  std::string out;
  out.reserve(text.size());
  appendEscapingControls(out, text, lineBreaks);
  return out;
}

std::string terminalText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    // The stretch of valid UTF-8 from here, escaped as a whole; then the
    // byte that ends it.
    std::size_t end = i;
    while (end < text.size()) {
      if (static_cast<unsigned char>(text[end]) < 0x80) {
        ++end;
        continue;
      }
      std::size_t length = 0;
      firstCodePoint(text.substr(end), length);
      if (length == 0) break;
      end += length;
    }
    appendEscapingControls(out, text.substr(i, end - i));
    if (end < text.size()) appendEscape(out, static_cast<unsigned char>(text[end++]), Escaped::Byte);
    i = end;
  }
  return out;
}

}  // namespace codec
