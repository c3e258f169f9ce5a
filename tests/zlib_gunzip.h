#pragma once
// zlib's own inflate, apart from the program's gzip code: what the tests
// hold the program's gzip output against.
#include <zlib.h>

#include <string>

// The bytes a gzip member holds, or "(not gzip)" when it is not one whole.
inline std::string zlibGunzip(const std::string& bytes) {
  z_stream z{};
  inflateInit2(&z, 16 + MAX_WBITS);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  std::string text;
  char buffer[4096];
  int status = Z_OK;
  while (status == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    status = inflate(&z, Z_NO_FLUSH);
    text.append(buffer, sizeof buffer - z.avail_out);
  }
  inflateEnd(&z);
  return status == Z_STREAM_END ? text : "(not gzip)";
}
