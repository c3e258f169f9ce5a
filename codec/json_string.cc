#include "codec/json_string.h"

#include <cstddef>

namespace codec {
namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";

// What a byte asks of the string writer: nothing (copied), an escape, or
// the start of a UTF-8 sequence to be checked.
enum class ByteKind : unsigned char { Plain, Escaped, Multibyte };

constexpr ByteKind kindOf(unsigned char byte) {
  if (byte < 0x20 || byte == '"' || byte == '\\') return ByteKind::Escaped;
  return byte < 0x80 ? ByteKind::Plain : ByteKind::Multibyte;
}

struct ByteKinds {
  ByteKind kinds[256];
  constexpr ByteKinds() : kinds() {
    for (int byte = 0; byte < 256; ++byte) kinds[byte] = kindOf(static_cast<unsigned char>(byte));
  }
};
constexpr ByteKinds kByteKinds;

void appendEscape(std::string& out, unsigned char byte) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '\\';
  switch (byte) {
    case '\b': out += 'b'; return;
    case '\t': out += 't'; return;
    case '\n': out += 'n'; return;
    case '\f': out += 'f'; return;
    case '\r': out += 'r'; return;
    case '"': out += '"'; return;
    case '\\': out += '\\'; return;
    default: break;
  }
  out += "u00";
  out += kHex[byte >> 4];
  out += kHex[byte & 0x0F];
}

// The bounds of the byte after a sequence's lead byte (Unicode's table of
// well-formed sequences: no overlong forms, no surrogates, nothing above
// U+10FFFF); the bytes after it are 80..BF.
struct Lead {
  std::size_t length;  // 0: the byte starts no sequence
  unsigned char low, high;
};

Lead leadOf(unsigned char byte) {
  if (byte >= 0xC2 && byte <= 0xDF) return {2, 0x80, 0xBF};
  if (byte == 0xE0) return {3, 0xA0, 0xBF};
  if (byte == 0xED) return {3, 0x80, 0x9F};
  if (byte >= 0xE1 && byte <= 0xEF) return {3, 0x80, 0xBF};
  if (byte == 0xF0) return {4, 0x90, 0xBF};
  if (byte >= 0xF1 && byte <= 0xF3) return {4, 0x80, 0xBF};
  if (byte == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

// The length of the well-formed sequence at `at`, or, as a negative
// number, how many bytes the ill-formed stretch there takes: its lead
// byte and the bytes that continued it, so that a byte that ended it is
// read again.
std::ptrdiff_t sequenceAt(std::string_view text, std::size_t at) {
  const Lead lead = leadOf(static_cast<unsigned char>(text[at]));
  if (lead.length == 0) return -1;
  for (std::size_t i = 1; i < lead.length; ++i) {
    if (at + i >= text.size()) return -static_cast<std::ptrdiff_t>(text.size() - at);
    const auto byte = static_cast<unsigned char>(text[at + i]);
    const unsigned char low = i == 1 ? lead.low : 0x80, high = i == 1 ? lead.high : 0xBF;
    if (byte < low || byte > high) return -static_cast<std::ptrdiff_t>(i);
  }
  return static_cast<std::ptrdiff_t>(lead.length);
}

}  // namespace

void appendJsonString(std::string& out, std::string_view text) {
  out += '"';
  std::size_t plainFrom = 0;  // the bytes from here to `at` are copied as they are
  std::size_t at = 0;
  while (at < text.size()) {
    const auto byte = static_cast<unsigned char>(text[at]);
    const ByteKind kind = kByteKinds.kinds[byte];
    if (kind == ByteKind::Plain) {
      ++at;
      continue;
    }
    if (kind == ByteKind::Multibyte) {
      const std::ptrdiff_t length = sequenceAt(text, at);
      if (length > 0) {
        at += static_cast<std::size_t>(length);
        continue;
      }
      out.append(text.data() + plainFrom, at - plainFrom);
      out += kReplacement;
      at += static_cast<std::size_t>(-length);
    } else {
      out.append(text.data() + plainFrom, at - plainFrom);
      appendEscape(out, byte);
      ++at;
    }
    plainFrom = at;
  }
  out.append(text.data() + plainFrom, at - plainFrom);
  out += '"';
}

}  // namespace codec
