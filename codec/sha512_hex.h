#pragma once
#include <string>
#include <string_view>

namespace codec {

// SHA-512 of the text's UTF-8 bytes as 128 upper-case hexadecimal digits;
// the service's password hash and request signature.
std::string sha512UpperHex(std::string_view utf8);

}  // namespace codec
