#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace codec {

// Base64 (RFC 4648 standard alphabet, padded) of the bytes, on one line.
std::string encodeBase64(std::string_view bytes);

// The length of the Base64 text of `bytes` bytes.
constexpr std::size_t base64Length(std::size_t bytes) { return (bytes + 2) / 3 * 4; }

// The bytes that the alphabet characters of the text encode. Every other
// character, "=" included, is skipped wherever it stands; an incomplete
// last group gives the whole bytes it holds. Never fails.
std::string decodeBase64(std::string_view text);

// Whether the text is Base64 in its one canonical form: characters of the
// alphabet only, in whole groups of four, "=" only as the last one or two
// characters, and the bits that padding leaves over all zero. The empty
// text is.
bool isCanonicalBase64(std::string_view text);

// The same, written over the text itself (the bytes are never longer than
// the text that encodes them): returns how many bytes begin it now.
std::size_t decodeBase64InPlace(char* text, std::size_t length);

// Bytes in a block of malloc's that grows with realloc: a large block
// grows where it lies (glibc remaps its pages), where a std::string would
// be copied into a new block of twice the size.
class GrowingBytes {
 public:
  GrowingBytes() = default;
  GrowingBytes(GrowingBytes&& other) noexcept;
  GrowingBytes& operator=(GrowingBytes&& other) noexcept;
  GrowingBytes(const GrowingBytes&) = delete;
  GrowingBytes& operator=(const GrowingBytes&) = delete;
  ~GrowingBytes();

  std::string_view view() const { return {data_, size_}; }
  // Room for `more` bytes after the last; returns where they go. Throws
  // std::bad_alloc.
  char* extend(std::size_t more);
  // Counts `n` bytes of that room as written.
  void grow(std::size_t n) { size_ += n; }

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// decodeBase64 of a text that arrives in pieces: the bytes are those that
// decodeBase64 gives for the pieces joined.
class Base64Decoder {
 public:
  struct State {
    std::uint32_t group = 0;  // the values of an incomplete group of four characters
    int values = 0;
  };

  void write(std::string_view text);
  // All the bytes, the whole ones of an incomplete last group included.
  GrowingBytes finish() &&;

 private:
  GrowingBytes bytes_;
  State state_;
};

}  // namespace codec
