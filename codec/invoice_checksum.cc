#include "codec/invoice_checksum.h"

#include <zlib.h>

#include <algorithm>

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

}  // namespace

std::string computeInvoiceChecksum(std::string_view utf8) {
  // ASCII runs (all of a Base64 text) are checksummed where they lie; each
  // other character counts as one "?" per UTF-16 code unit.
  uLong crc = crc32(0L, Z_NULL, 0);
  while (!utf8.empty()) {
    const auto nonAscii = std::find_if(utf8.begin(), utf8.end(), [](char c) { return (c & 0x80) != 0; });
    const std::size_t run = static_cast<std::size_t>(nonAscii - utf8.begin());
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
