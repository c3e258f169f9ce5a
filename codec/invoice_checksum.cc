#include "codec/invoice_checksum.h"

#include <zlib.h>


namespace codec {

std::string computeInvoiceChecksum(std::string_view utf8) {
  std::string bytes;
  bytes.reserve(utf8.size());
  for (const char c : utf8) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      bytes += c;
    } else if ((b & 0xC0) != 0x80) {
      // A lead byte starts one character: one "?" per UTF-16 code unit.
      bytes.append(b >= 0xF0 ? 2 : 1, '?');
    }
  }
  uLong crc = crc32(0L, Z_NULL, 0);
  crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size()));
  return std::to_string(static_cast<unsigned long>(crc & 0xFFFFFFFFUL));
}

}  // namespace codec
