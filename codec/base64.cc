#include "codec/base64.h"

#include <openssl/evp.h>

#include <array>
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

namespace {

// Each character's value in the alphabet, -1 for every other character.
constexpr std::array<std::int8_t, 256> kAlphabetValues = [] {
  std::array<std::int8_t, 256> values{};
  values.fill(-1);
  const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (int v = 0; v < 64; ++v) values[static_cast<unsigned char>(alphabet[v])] = static_cast<std::int8_t>(v);
  return values;
}();

}  // namespace

// The service's tokens are decoded leniently (skipped characters, pads
// anywhere), which no library decoder does, hence the hand-written walk.
// Three bytes are written for every four characters read, so the writing
// never overtakes the reading.
std::size_t decodeBase64InPlace(char* text, std::size_t length) {
  const auto valueOf = [text](std::size_t i) { return kAlphabetValues[static_cast<unsigned char>(text[i])]; };
  std::size_t written = 0;
  std::uint32_t group = 0;
  int values = 0;
  std::size_t i = 0;
  while (i < length) {
    // Four alphabet characters in a row, the common case, at once.
    if (values == 0 && i + 4 <= length) {
      const int a = valueOf(i), b = valueOf(i + 1), c = valueOf(i + 2), d = valueOf(i + 3);
      if ((a | b | c | d) >= 0) {
        const auto whole = static_cast<std::uint32_t>(a << 18 | b << 12 | c << 6 | d);
        text[written++] = static_cast<char>((whole >> 16) & 0xFF);
        text[written++] = static_cast<char>((whole >> 8) & 0xFF);
        text[written++] = static_cast<char>(whole & 0xFF);
        i += 4;
        continue;
      }
    }
    const int v = valueOf(i++);
    if (v < 0) continue;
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
