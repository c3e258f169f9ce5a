/*
 * Checks, repairs and measures UTF-8 and converts it to and from UTF-16. Nearly everything rests
 * on sequenceLength, which accepts only well-formed sequences; decodeValid relies on the length it
 * returns, and a result of 0 marks malformed input. Each public function settles that case in its
 * own way: by U+FFFD, by false, by a length of 0 or by stepping over one byte. Conversion to
 * UTF-16 repairs its input first, so its loop meets only valid sequences.
 */
#include "codec/utf8.h"

#include <cstdint>
#include <cstring>

namespace codec {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the well-formed sequence at the start of `s`, or 0 when the
// first byte does not start one (RFC 3629, Table 3-7 of Unicode).
std::size_t sequenceLength(std::string_view s) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  // Reads the first byte unchecked, so callers must pass a non-empty view; later bytes are tested
  // against the size.
  const unsigned char lead = b(0);
  if (lead < 0x80) return 1;
  auto continuation = [&](std::size_t i, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
    return i < s.size() && b(i) >= lo && b(i) <= hi;
  };
  if (lead >= 0xC2 && lead <= 0xDF) return continuation(1) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    // The narrower second byte shuts out overlong forms after E0 (below A0) and surrogates after
    // ED (above 9F).
    const unsigned char lo = lead == 0xE0 ? 0xA0 : 0x80;
    const unsigned char hi = lead == 0xED ? 0x9F : 0xBF;
    return continuation(1, lo, hi) && continuation(2) ? 3 : 0;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    // After F0 a second byte below 90 would be overlong, and after F4 one above 8F would pass
    // U+10FFFF.
    const unsigned char lo = lead == 0xF0 ? 0x90 : 0x80;
    const unsigned char hi = lead == 0xF4 ? 0x8F : 0xBF;
    return continuation(1, lo, hi) && continuation(2) && continuation(3) ? 4 : 0;
  }
  return 0;
}

// Bytes that one malformed stretch takes: the lead byte plus the
// continuation bytes that still fitted the sequence it began, so that
// each maximal ill-formed subpart gives one U+FFFD.
std::size_t malformedLength(std::string_view s) {
  const unsigned char lead = static_cast<unsigned char>(s[0]);
  std::size_t expected = 0;
  if (lead >= 0xC2 && lead <= 0xDF) expected = 2;
  else if (lead >= 0xE0 && lead <= 0xEF) expected = 3;
  else if (lead >= 0xF0 && lead <= 0xF4) expected = 4;
  std::size_t n = 1;
  // For E2 82 41 the 82 still fits and the 41 does not, so 2 is returned and the "A" is read again
  // as text. ED A0 80 stops at once and gives 1, and the two bytes left are malformed by
  // themselves. The result is at least 1, which keeps sanitizeUtf8 moving forward.
  while (n < expected && n < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[n]);
    unsigned char lo = 0x80, hi = 0xBF;
    if (n == 1 && lead == 0xE0) lo = 0xA0;
    if (n == 1 && lead == 0xED) hi = 0x9F;
    if (n == 1 && lead == 0xF0) lo = 0x90;
    if (n == 1 && lead == 0xF4) hi = 0x8F;
    if (c < lo || c > hi) break;
    ++n;
  }
  return n;
}

// Picks the shortest form for cp: U+20AC is below 0x10000 and becomes E2 82 AC. Surrogates are not
// filtered here, so utf16ToUtf8 replaces lone ones before calling.
void appendCodePoint(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Strips the marker bits and joins the payload bits: C3 A9 gives (3 << 6) | 0x29 = 0xE9. len must
// be a non-zero result of sequenceLength for the same text, since the default branch reads four
// bytes.
std::uint32_t decodeValid(std::string_view s, std::size_t len) {
  const auto b = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(s[i])); };
  switch (len) {
    case 1: return b(0);
    case 2: return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    case 3: return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    default: return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
  }
}

}  // namespace

void appendUtf8(std::string& out, char32_t codePoint) { appendCodePoint(out, codePoint); }

// A length of 0 means empty or malformed input. The returned 0 alone does not tell, because a real
// NUL character also gives 0, but with length 1.
char32_t firstCodePoint(std::string_view utf8, std::size_t& length) {
  length = utf8.empty() ? 0 : sequenceLength(utf8);
  return length == 0 ? 0 : decodeValid(utf8, length);
}

std::string sanitizeUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t valid = 0;  // where the well-formed stretch not yet appended begins
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    if (const std::size_t len = sequenceLength(bytes.substr(i)); len != 0) {
      i += len;
      continue;
    }
    // Well-formed stretches are copied whole, only when a malformed one interrupts them or the
    // text ends. In 61 FF 62 the "a" is copied at the FF, U+FFFD follows, and the "b" is copied
    // after the loop.
    out.append(bytes.substr(valid, i - valid));
    out += kReplacement;
    i += malformedLength(bytes.substr(i));
    valid = i;
  }
  out.append(bytes.substr(valid));
  return out;
}

bool isValidUtf8(std::string_view bytes) {
  while (!bytes.empty()) {
    // ASCII, most of any answer, 32 and then eight bytes at a time.
    if (bytes.size() >= 32) {
      std::uint64_t words[4];
      std::memcpy(words, bytes.data(), 32);
      // A byte from 0x80 up has its top bit set, and the OR carries that bit into the test. The
      // mask is the same for every byte, so byte order does not matter; memcpy allows any
      // alignment.
      if (((words[0] | words[1] | words[2] | words[3]) & 0x8080808080808080ULL) == 0) {
        bytes.remove_prefix(32);
        continue;
      }
    }
    if (bytes.size() >= 8) {
      std::uint64_t word;
      std::memcpy(&word, bytes.data(), 8);
      if ((word & 0x8080808080808080ULL) == 0) {
        bytes.remove_prefix(8);
        continue;
      }
    }
    // Reached for a short rest or when the next eight bytes are not all ASCII. One sequence is
    // checked, then the fast paths are tried again.
    const std::size_t len = sequenceLength(bytes);
    if (len == 0) return false;
    bytes.remove_prefix(len);
  }
  return true;
}

std::size_t utf16Length(std::string_view utf8) {
  std::size_t units = 0;
  for (const char c : utf8) {
    const unsigned char b = static_cast<unsigned char>(c);
    // Counts at lead bytes and skips continuation bytes: U+0061, U+20AC and U+1F600 take 8 bytes
    // and give 1 + 1 + 2 = 4 units. The text is not validated here.
    if ((b & 0xC0) != 0x80) units += b >= 0xF0 ? 2 : 1;
  }
  return units;
}

// Returns a view into the argument, which must outlive it. A malformed byte counts as one unit and
// is kept.
std::string_view utf16Prefix(std::string_view utf8, std::size_t units) {
  std::size_t used = 0, pos = 0;
  while (pos < utf8.size()) {
    const std::size_t len = sequenceLength(utf8.substr(pos));
    const std::size_t step = len == 0 ? 1 : len;
    const std::size_t cost = len == 4 ? 2 : 1;
    // Stops before a character that does not fit whole, so a surrogate pair is never split: "a"
    // followed by U+1F600 with 2 units gives just "a".
    if (used + cost > units) break;
    used += cost;
    pos += step;
  }
  return utf8.substr(0, pos);
}

std::string utf16ToUtf8(std::string_view bytes, Utf16Order order) {
  std::string out;
  out.reserve(bytes.size());
  const auto unitAt = [&](std::size_t i) -> std::uint32_t {
    const auto lo = static_cast<unsigned char>(bytes[i]);
    const auto hi = static_cast<unsigned char>(bytes[i + 1]);
    // The names lo and hi fit little-endian input; for big-endian the first byte is the high one,
    // so their roles swap.
    return order == Utf16Order::LittleEndian ? (hi << 8 | lo) : (lo << 8 | hi);
  };
  const std::size_t count = bytes.size() / 2;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t u = unitAt(2 * i);
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < count) {
      const std::uint32_t next = unitAt(2 * (i + 1));
      if (next >= 0xDC00 && next <= 0xDFFF) {
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra step of i passes
        // over the second half of the pair.
        appendCodePoint(out, 0x10000 + ((u - 0xD800) << 10) + (next - 0xDC00));
        ++i;
        continue;
      }
    }
    // A surrogate without its partner becomes U+FFFD, and the unit after it is still read on its
    // own. A byte order mark is converted like any other unit, not removed.
    appendCodePoint(out, (u >= 0xD800 && u <= 0xDFFF) ? 0xFFFD : u);
  }
  // An odd last byte is half a unit and gives one U+FFFD.
  if (bytes.size() % 2 != 0) out += kReplacement;
  return out;
}

std::string utf8ToUtf16(std::string_view utf8, Utf16Order order) {
  // Without this repair sequenceLength could return 0 below, and the loop would never advance.
  const std::string valid = sanitizeUtf8(utf8);
  std::string out;
  // Enough for any text: an ASCII byte becomes two bytes, and longer sequences grow by less or not
  // at all.
  out.reserve(valid.size() * 2);
  const auto put = [&](std::uint32_t unit) {
    const char lo = static_cast<char>(unit & 0xFF);
    const char hi = static_cast<char>(unit >> 8);
    if (order == Utf16Order::LittleEndian) { out += lo; out += hi; }
    else { out += hi; out += lo; }
  };
  std::string_view rest = valid;
  while (!rest.empty()) {
    const std::size_t len = sequenceLength(rest);
    const std::uint32_t cp = decodeValid(rest, len);
    if (cp >= 0x10000) {
      // The 20 bits above 0x10000 are split in halves: U+1F600 leaves 0xF600, which gives D83D and
      // DE00.
      put(0xD800 + ((cp - 0x10000) >> 10));
      put(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      put(cp);
    }
    rest.remove_prefix(len);
  }
  return out;
}

}  // namespace codec
