#pragma once
// What the libcurl floors share: a request body read from its file, and
// answers dropped as they come.
#include <cstddef>
#include <fstream>
#include <sstream>
#include <string>

inline std::size_t discard(char*, std::size_t size, std::size_t count, void*) { return size * count; }

inline std::string slurp(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}
