/*
 * Draws one random byte for each character from OpenSSL and maps it into a 62-character alphabet.
 * A length of 0 skips the draw and gives an empty string.
 */
#include "codec/random_text.h"

#include <openssl/rand.h>

#include <stdexcept>
#include <vector>

namespace codec {

std::string randomAlphanumeric(std::size_t length) {
  static constexpr char kAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  std::vector<unsigned char> bytes(length);
  if (length > 0 && RAND_bytes(bytes.data(), static_cast<int>(length)) != 1) {
    throw std::runtime_error("no random bytes");
  }
  std::string text;
  text.reserve(length);
  // The 1 taken off excludes the terminating NUL. Byte 200 gives 200 % 62 = 14, the letter "E".
  for (const unsigned char b : bytes) text += kAlphabet[b % (sizeof kAlphabet - 1)];
  return text;
}

}  // namespace codec
