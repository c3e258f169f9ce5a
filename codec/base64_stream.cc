/*
 * Pieces of any size become one Base64 text, padded only at its end: write encodes whole groups of
 * three bytes and carries the rest in carry_ for the next call, and finish, called last, encodes
 * what is still carried.
 */
#include "codec/base64_stream.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>

namespace codec {
namespace {

// Input bytes encoded per library call: 48 KiB of input make 64 KiB of text.
constexpr std::size_t kInputPerCall = 48 * 1024;

}  // namespace

void Base64Stream::encode(std::string_view wholeGroups) {
  // The extra byte holds the NUL that EVP_EncodeBlock writes but does not count.
  unsigned char text[kInputPerCall / 3 * 4 + 1];
  while (!wholeGroups.empty()) {
    const std::size_t n = std::min(wholeGroups.size(), kInputPerCall);
    const int written = EVP_EncodeBlock(text, reinterpret_cast<const unsigned char*>(wholeGroups.data()),
                                        static_cast<int>(n));
    out_(std::string_view(reinterpret_cast<const char*>(text), static_cast<std::size_t>(written)));
    wholeGroups.remove_prefix(n);
  }
}

void Base64Stream::write(std::string_view bytes) {
  if (carried_ > 0) {
    // The group begun by the last piece is completed first.
    const std::size_t taken = std::min(carry_.size() - carried_, bytes.size());
    std::memcpy(carry_.data() + carried_, bytes.data(), taken);
    carried_ += taken;
    bytes.remove_prefix(taken);
    // Still incomplete; going on would reset carried_ to 0 and lose these bytes.
    if (carried_ < carry_.size()) return;
    encode(std::string_view(reinterpret_cast<const char*>(carry_.data()), carry_.size()));
    carried_ = 0;
  }
  const std::size_t whole = bytes.size() / 3 * 3;
  encode(bytes.substr(0, whole));
  // Of 8 bytes, 6 are encoded and 2 carried.
  carried_ = bytes.size() - whole;
  std::memcpy(carry_.data(), bytes.data() + whole, carried_);
}

void Base64Stream::finish() {
  if (carried_ == 0) return;
  // One carried byte ends in "==", two in "=".
  encode(std::string_view(reinterpret_cast<const char*>(carry_.data()), carried_));
  carried_ = 0;
}

}  // namespace codec
