#pragma once
#include <array>
#include <cstddef>
#include <string_view>

#include "codec/byte_sink.h"

namespace codec {

// Base64 (the standard alphabet, padded, one line) of a byte stream that
// arrives in pieces: the text is the one encodeBase64 gives for all the
// bytes joined, handed on in pieces of whole groups of four.
class Base64Stream {
 public:
  explicit Base64Stream(ByteSink out) : out_(std::move(out)) {}

  void write(std::string_view bytes);
  // Encodes the last bytes (with padding) and hands on the rest.
  void finish();

 private:
  void encode(std::string_view wholeGroups);

  ByteSink out_;
  std::array<unsigned char, 3> carry_{};  // a group of three bytes not yet complete
  std::size_t carried_ = 0;
};

}  // namespace codec
