/*
 * Converts between UTF-8 and UTF-16 by way of little-endian byte strings, which the codec works
 * on.
 */
#include "platform/windows/wide_text.h"

#include "codec/utf8.h"

namespace platform {

std::string utf8Of(std::wstring_view wide) {
  std::string bytes;
  bytes.reserve(wide.size() * 2);
  for (const wchar_t unit : wide) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>((unit >> 8) & 0xFF);
  }
  return codec::utf16ToUtf8(bytes, codec::Utf16Order::LittleEndian);
}

std::wstring wideOf(std::string_view utf8) {
  const std::string bytes = codec::utf8ToUtf16(codec::sanitizeUtf8(utf8), codec::Utf16Order::LittleEndian);
  std::wstring wide(bytes.size() / 2, L'\0');
  for (std::size_t i = 0; i < wide.size(); ++i) {
    // Through unsigned char, because a negative char would fill the high bits: bytes E9 00 must
    // give 0x00E9, not 0xFFE9.
    wide[i] = static_cast<wchar_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                   (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
  }
  return wide;
}

}  // namespace platform
