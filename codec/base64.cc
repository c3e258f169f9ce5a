#include "codec/base64.h"

#include <openssl/evp.h>

#include <cstdint>

namespace codec {

std::string encodeBase64(std::string_view bytes) {
  if (bytes.empty()) return {};
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                      reinterpret_cast<const unsigned char*>(bytes.data()),
                                      static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(written));
  return out;
}

// The service's tokens are decoded leniently (skipped characters, pads
// anywhere), which no library decoder does, hence the hand-written walk.
// Three bytes are written for every four characters read, so the writing
// never overtakes the reading.
std::size_t decodeBase64InPlace(char* text, std::size_t length) {
  std::size_t written = 0;
  std::uint32_t group = 0;
  int values = 0;
  for (std::size_t i = 0; i < length; ++i) {
    const char c = text[i];
    int v;
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
    else if (c >= '0' && c <= '9') v = c - '0' + 52;
    else if (c == '+') v = 62;
    else if (c == '/') v = 63;
    else continue;
    group = (group << 6) | static_cast<std::uint32_t>(v);
    if (++values == 4) {
      text[written++] = static_cast<char>((group >> 16) & 0xFF);
      text[written++] = static_cast<char>((group >> 8) & 0xFF);
      text[written++] = static_cast<char>(group & 0xFF);
      group = 0;
      values = 0;
    }
  }
  if (values == 3) {
    text[written++] = static_cast<char>((group >> 10) & 0xFF);
    text[written++] = static_cast<char>((group >> 2) & 0xFF);
  } else if (values == 2) {
    text[written++] = static_cast<char>((group >> 4) & 0xFF);
  }
  return written;
}

std::string decodeBase64(std::string_view text) {
  std::string out(text);
  out.resize(decodeBase64InPlace(out.data(), out.size()));
  return out;
}

}  // namespace codec
