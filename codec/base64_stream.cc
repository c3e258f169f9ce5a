#include "codec/base64_stream.h"

#include <openssl/evp.h>

#include <algorithm>

namespace codec {
namespace {

// Input bytes encoded per library call: 48 KiB of input make 64 KiB of text.
constexpr std::size_t kInputPerCall = 48 * 1024;

}  // namespace

void Base64Stream::encode(std::string_view wholeGroups) {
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
    char group[3];
    std::size_t have = carried_;
    for (std::size_t i = 0; i < carried_; ++i) group[i] = static_cast<char>(carry_[i]);
    while (have < 3 && !bytes.empty()) {
      group[have++] = bytes.front();
      bytes.remove_prefix(1);
    }
    if (have < 3) {
      for (std::size_t i = carried_; i < have; ++i) carry_[i] = static_cast<unsigned char>(group[i]);
      carried_ = have;
      return;
    }
    encode(std::string_view(group, 3));
    carried_ = 0;
  }
  const std::size_t whole = bytes.size() / 3 * 3;
  encode(bytes.substr(0, whole));
  for (std::size_t i = whole; i < bytes.size(); ++i) carry_[carried_++] = static_cast<unsigned char>(bytes[i]);
}

void Base64Stream::finish() {
  if (carried_ == 0) return;
  encode(std::string_view(reinterpret_cast<const char*>(carry_.data()), carried_));
  carried_ = 0;
}

}  // namespace codec
