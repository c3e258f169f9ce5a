#pragma once
// The gzip form (RFC 1952) in which the service takes a compressed
// invoice and gives back a compressed original request.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <zlib.h>

#include "codec/byte_sink.h"

namespace codec {

// The service asks for level 1 and puts requests compressed harder at
// the back of its processing queue.
inline constexpr int kServiceGzipLevel = 1;

// The bytes compressed with zlib's deflate at the service's level, in the
// gzip format (its header's XFL byte is then 4, "fastest").
std::string gzipCompress(std::string_view bytes);

// The same for many texts in turn, with one compressor: its state (some
// 256 KiB) is set up once and reset between texts, and each output grows
// in blocks as deflate fills them instead of being cleared to its bound
// first. Each result is byte for byte what gzipCompress gives.
class GzipCompressor {
 public:
  GzipCompressor();
  ~GzipCompressor();
  GzipCompressor(const GzipCompressor&) = delete;
  GzipCompressor& operator=(const GzipCompressor&) = delete;

  std::string compress(std::string_view bytes);

 private:
  z_stream stream_{};
};

// The same for a byte stream that arrives in pieces: the compressed bytes
// are those gzipCompress gives for all of it, handed on as they come.
class GzipStream {
 public:
  explicit GzipStream(ByteSink out);
  ~GzipStream();
  GzipStream(const GzipStream&) = delete;
  GzipStream& operator=(const GzipStream&) = delete;

  void write(std::string_view bytes);
  void finish();

 private:
  void deflateInto(int flush);

  ByteSink out_;
  z_stream stream_{};
};

// The bytes of gzip data uncompressed; nothing when they are not gzip
// data, are cut short, or would uncompress to more than `limit` bytes.
std::optional<std::string> gzipDecompress(std::string_view gzipped, std::size_t limit);

}  // namespace codec
