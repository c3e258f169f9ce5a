#pragma once
#include <cstddef>
#include <string>

namespace codec {

// `length` letters and digits from the system's cryptographic random
// source. Throws std::runtime_error when it has none to give.
std::string randomAlphanumeric(std::size_t length);

}  // namespace codec
