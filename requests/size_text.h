#pragma once
// Sizes as refusals show them to the user.
#include <cstddef>
#include <string>
#include <utility>

namespace requests {

// Two significant figures in bytes, KB or MB (1024 and 1024 × 1024
// bytes): "980 bytes", "12 KB", "7.5 MB", "15 MB".
std::string sizeText(std::size_t bytes);

// A size and the limit it is compared with, both as sizeText gives them,
// or both in exact bytes when those would read the same ("10 MB, over the
// limit of 10 MB" tells nothing).
std::pair<std::string, std::string> sizeAndLimitText(std::size_t size, std::size_t limit);

}  // namespace requests
