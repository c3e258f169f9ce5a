#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace codec {

// The bytes of a digest as upper-case hexadecimal digits, two a byte.
std::string upperHex(const unsigned char* bytes, std::size_t length);

// SHA-512 of the text's UTF-8 bytes as 128 upper-case hexadecimal digits;
// the service's password hash, and its request signature in interface 1.1.
std::string sha512UpperHex(std::string_view utf8);

// SHA-256 likewise; what the journal keeps of each invoice sent.
std::string sha256UpperHex(std::string_view bytes);

// SHA3-512 likewise; the request signature of interface 3.0.
std::string sha3_512UpperHex(std::string_view utf8);
// SHA3-512 of the pieces joined, without joining them.
std::string sha3_512UpperHex(const std::vector<std::string_view>& pieces);

}  // namespace codec
