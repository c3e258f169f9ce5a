#pragma once
// The gzip form (RFC 1952) in which the service takes a compressed
// invoice and gives back a compressed original request.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace codec {

// The bytes compressed with zlib's deflate at its default level, in the
// gzip format.
std::string gzipCompress(std::string_view bytes);

// The bytes of gzip data uncompressed; nothing when they are not gzip
// data, are cut short, or would uncompress to more than `limit` bytes.
std::optional<std::string> gzipDecompress(std::string_view gzipped, std::size_t limit);

}  // namespace codec
