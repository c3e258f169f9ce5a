#include "codec/invoice_checksum.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace codec {
namespace {

constexpr std::size_t kMaxChunk = 1u << 30;  // crc32 takes a uInt length

uLong crcOfAscii(uLong crc, std::string_view ascii) {
  while (!ascii.empty()) {
    const std::size_t n = std::min(ascii.size(), kMaxChunk);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(ascii.data()), static_cast<uInt>(n));
    ascii.remove_prefix(n);
  }
  return crc;
}

// Where the first byte from 0x80 up lies, eight bytes at a time.
std::size_t asciiPrefixLength(std::string_view text) {
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    if ((word & 0x8080808080808080ULL) != 0) break;
  }
  while (i < text.size() && (text[i] & 0x80) == 0) ++i;
  return i;
}

}  // namespace

std::string computeInvoiceChecksum(std::string_view utf8) {
  // ASCII runs (all of a Base64 text) are checksummed where they lie; each
  // other character counts as one "?" per UTF-16 code unit.
  uLong crc = crc32(0L, Z_NULL, 0);
  while (!utf8.empty()) {
    const std::size_t run = asciiPrefixLength(utf8);
    crc = crcOfAscii(crc, utf8.substr(0, run));
    utf8.remove_prefix(run);
    if (utf8.empty()) break;
    const auto lead = static_cast<unsigned char>(utf8.front());
    std::size_t length = 1;
    while (length < utf8.size() && (static_cast<unsigned char>(utf8[length]) & 0xC0) == 0x80) ++length;
    if ((lead & 0xC0) != 0x80) crc = crcOfAscii(crc, lead >= 0xF0 ? "??" : "?");
    utf8.remove_prefix(length);
  }
  return std::to_string(static_cast<unsigned long>(crc & 0xFFFFFFFFUL));
}

}  // namespace codec
