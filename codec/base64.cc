#include "codec/base64.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>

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

// The service's tokens are decoded leniently (skipped characters, pads
// anywhere), which no library decoder does, hence the hand-written walk.
// Three bytes are written for every four characters read, so the writing
// never overtakes the reading: `out` may be `in` itself. An incomplete
// group is carried in `state` to the next piece.
std::size_t decodeGroups(const char* in, std::size_t length, char* out, Base64Decoder::State& state) {
  const auto valueOf = [in](std::size_t i) { return kAlphabetValues[static_cast<unsigned char>(in[i])]; };
  std::size_t written = 0;
  std::uint32_t group = state.group;
  int values = state.values;
  std::size_t i = 0;
  while (i < length) {
    // Four alphabet characters in a row, the common case, at once.
    if (values == 0 && i + 4 <= length) {
      const int a = valueOf(i), b = valueOf(i + 1), c = valueOf(i + 2), d = valueOf(i + 3);
      if ((a | b | c | d) >= 0) {
        const auto whole = static_cast<std::uint32_t>(a << 18 | b << 12 | c << 6 | d);
        out[written++] = static_cast<char>((whole >> 16) & 0xFF);
        out[written++] = static_cast<char>((whole >> 8) & 0xFF);
        out[written++] = static_cast<char>(whole & 0xFF);
        i += 4;
        continue;
      }
    }
    const int v = valueOf(i++);
    if (v < 0) continue;
    group = (group << 6) | static_cast<std::uint32_t>(v);
    if (++values == 4) {
      out[written++] = static_cast<char>((group >> 16) & 0xFF);
      out[written++] = static_cast<char>((group >> 8) & 0xFF);
      out[written++] = static_cast<char>(group & 0xFF);
      group = 0;
      values = 0;
    }
  }
  state = {group, values};
  return written;
}

// The whole bytes of the incomplete last group (at most two).
std::size_t finishGroups(char* out, const Base64Decoder::State& state) {
  if (state.values == 3) {
    out[0] = static_cast<char>((state.group >> 10) & 0xFF);
    out[1] = static_cast<char>((state.group >> 2) & 0xFF);
    return 2;
  }
  if (state.values == 2) {
    out[0] = static_cast<char>((state.group >> 4) & 0xFF);
    return 1;
  }
  return 0;
}

}  // namespace

std::size_t decodeBase64InPlace(char* text, std::size_t length) {
  Base64Decoder::State state;
  const std::size_t written = decodeGroups(text, length, text, state);
  return written + finishGroups(text + written, state);
}

GrowingBytes::GrowingBytes(GrowingBytes&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

GrowingBytes& GrowingBytes::operator=(GrowingBytes&& other) noexcept {
  if (this != &other) {
    std::free(data_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

GrowingBytes::~GrowingBytes() { std::free(data_); }

char* GrowingBytes::extend(std::size_t more) {
  if (capacity_ - size_ < more) {
    const std::size_t capacity = std::max(size_ + more, 2 * capacity_);
    void* grown = std::realloc(data_, capacity);
    if (grown == nullptr) throw std::bad_alloc();
    data_ = static_cast<char*>(grown);
    capacity_ = capacity;
  }
  return data_ + size_;
}

void Base64Decoder::write(std::string_view text) {
  char* out = bytes_.extend((static_cast<std::size_t>(state_.values) + text.size()) / 4 * 3);
  bytes_.grow(decodeGroups(text.data(), text.size(), out, state_));
}

GrowingBytes Base64Decoder::finish() && {
  bytes_.grow(finishGroups(bytes_.extend(2), state_));
  state_ = {};
  return std::move(bytes_);
}

bool isCanonicalBase64(std::string_view text) {
  if (text.size() % 4 != 0) return false;
  const std::size_t pads = text.ends_with("==") ? 2 : text.ends_with("=") ? 1 : 0;
  const std::size_t characters = text.size() - pads;
  for (std::size_t i = 0; i < characters; ++i) {
    if (kAlphabetValues[static_cast<unsigned char>(text[i])] < 0) return false;
  }
  if (pads == 0) return true;
  // The last character before the padding carries bits no byte holds.
  const int last = kAlphabetValues[static_cast<unsigned char>(text[characters - 1])];
  return (last & (pads == 2 ? 0x0F : 0x03)) == 0;
}

std::string decodeBase64(std::string_view text) {
  std::string out(text);
  out.resize(decodeBase64InPlace(out.data(), out.size()));
  return out;
}

}  // namespace codec
