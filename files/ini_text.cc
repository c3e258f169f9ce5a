#include "files/ini_text.h"

#include <algorithm>

#include "codec/utf8.h"
#include "codec/windows1250.h"

namespace files {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
constexpr std::string_view kUtf16BeBom = "\xFE\xFF";

}  // namespace

TextEncoding detectIniEncoding(std::string_view bytes) {
  if (const auto marked = encodingByMark(bytes)) return *marked;
  return codec::isValidUtf8(bytes) ? TextEncoding::Utf8 : TextEncoding::Windows1250;
}

std::optional<TextEncoding> encodingByMark(std::string_view start) {
  if (start.starts_with(kUtf8Bom)) return TextEncoding::Utf8WithBom;
  if (start.starts_with(kUtf16LeBom)) return TextEncoding::Utf16LittleEndian;
  if (start.starts_with(kUtf16BeBom)) return TextEncoding::Utf16BigEndian;
  return std::nullopt;
}

namespace {

// The length a lead byte announces; 1 for ASCII, continuation bytes and
// bytes that lead nothing (which the check then finds invalid).
std::size_t announcedLength(char lead) {
  const auto b = static_cast<unsigned char>(lead);
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 1;
}

bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

// A held sequence takes the bytes it announced, whatever they are: where
// one is no continuation byte, the sequence is invalid in the whole text
// as well. Returns whether the held sequence is complete.
bool Utf8Validity::completeHeld(std::string_view& bytes) {
  const std::size_t wanted = announcedLength(held_.front()) - held_.size();
  const std::size_t taken = std::min(wanted, bytes.size());
  held_.append(bytes.substr(0, taken));
  bytes.remove_prefix(taken);
  if (taken < wanted) return false;
  valid_ = codec::isValidUtf8(held_);
  held_.clear();
  return true;
}

void Utf8Validity::add(std::string_view bytes) {
  if (!valid_) return;
  if (!held_.empty() && !completeHeld(bytes)) return;
  if (!valid_) return;
  // The last sequence's lead lies within the last three bytes; where it
  // announces more bytes than have come, it is held. Any sequence before
  // it ends before it or is invalid in the whole text too.
  std::size_t cut = bytes.size();
  for (std::size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
    const char c = bytes[bytes.size() - back];
    if (isContinuation(c)) continue;
    if (announcedLength(c) > back) cut = bytes.size() - back;
    break;
  }
  valid_ = codec::isValidUtf8(bytes.substr(0, cut));
  if (valid_) held_.assign(bytes.substr(cut));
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
