#include "files/ini_text.h"

#include "codec/utf8.h"
#include "codec/windows1250.h"

namespace files {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
constexpr std::string_view kUtf16BeBom = "\xFE\xFF";

}  // namespace

TextEncoding detectIniEncoding(std::string_view bytes) {
  if (bytes.starts_with(kUtf8Bom)) return TextEncoding::Utf8WithBom;
  if (bytes.starts_with(kUtf16LeBom)) return TextEncoding::Utf16LittleEndian;
  if (bytes.starts_with(kUtf16BeBom)) return TextEncoding::Utf16BigEndian;
  return codec::isValidUtf8(bytes) ? TextEncoding::Utf8 : TextEncoding::Windows1250;
}

std::size_t byteOrderMarkLength(TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::Utf8WithBom: return kUtf8Bom.size();
    case TextEncoding::Utf16LittleEndian: return kUtf16LeBom.size();
    case TextEncoding::Utf16BigEndian: return kUtf16BeBom.size();
    case TextEncoding::Utf8:
    case TextEncoding::Windows1250: break;
  }
  return 0;
}

DecodedText decodeIniText(std::string_view bytes) {
  const TextEncoding encoding = detectIniEncoding(bytes);
  const std::string_view body = bytes.substr(byteOrderMarkLength(encoding));
  switch (encoding) {
    case TextEncoding::Utf8WithBom: return {encoding, codec::sanitizeUtf8(body)};
    case TextEncoding::Utf16LittleEndian: return {encoding, codec::utf16ToUtf8(body, codec::Utf16Order::LittleEndian)};
    case TextEncoding::Utf16BigEndian: return {encoding, codec::utf16ToUtf8(body, codec::Utf16Order::BigEndian)};
    case TextEncoding::Windows1250: return {encoding, codec::windows1250ToUtf8(bytes)};
    case TextEncoding::Utf8: break;
  }
  return {encoding, std::string(bytes)};
}

}  // namespace files
