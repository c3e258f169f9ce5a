/*
 * Serves bytes in memory as a source: each opening starts at the first byte, and copies of one
 * reader share their position.
 */
#include "files/ini_source.h"

#include <algorithm>
#include <memory>

namespace files {

IniSource iniSourceOf(std::string_view bytes) {
  return [bytes] {
    auto rest = std::make_shared<std::string_view>(bytes);
    return [rest](char* buffer, std::size_t capacity) {
      const std::size_t n = std::min(capacity, rest->size());
      std::copy_n(rest->data(), n, buffer);
      rest->remove_prefix(n);
      return n;
    };
  };
}

}  // namespace files
