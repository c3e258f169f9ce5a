/*
 * Compresses and decompresses gzip data through zlib, in memory or as a stream. Both compressing
 * classes set up their deflate state with startDeflate, so they share level, window and strategy.
 * GzipCompressor resets its state for each text and returns the whole output, while GzipStream
 * keeps one state across write calls and hands output to its sink, ending with one finish call.
 * Decompression uses a fresh Inflater for each call and reports failure as an empty optional
 * instead of throwing.
 */
#include "codec/gzip.h"

#include <algorithm>
#include <climits>
#include <stdexcept>

namespace codec {
namespace {

// zlib's window bits for the gzip format: 15 plus 16.
constexpr int kGzipWindowBits = 15 + 16;

void startDeflate(z_stream* stream) {
  if (deflateInit2(stream, kServiceGzipLevel, Z_DEFLATED, kGzipWindowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("the compressor cannot be set up");
  }
}

// The block by which a compressed text grows: the output of a typical
// invoice in one or two blocks, and never a clearing of its whole bound.
constexpr std::size_t kOutputBlockBytes = 64 * 1024;

// Owns an inflate state so that every return path of gzipDecompress frees it. The state is
// released only if its setup succeeded, which ready() reports.
class Inflater {
 public:
  Inflater() { ready_ = inflateInit2(&stream_, kGzipWindowBits) == Z_OK; }
  ~Inflater() {
    if (ready_) inflateEnd(&stream_);
  }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;
  bool ready() const { return ready_; }
  z_stream* get() { return &stream_; }

 private:
  z_stream stream_{};
  bool ready_ = false;
};

}  // namespace

std::string gzipCompress(std::string_view bytes) { return GzipCompressor().compress(bytes); }

GzipCompressor::GzipCompressor() { startDeflate(&stream_); }

GzipCompressor::~GzipCompressor() { deflateEnd(&stream_); }

std::string GzipCompressor::compress(std::string_view bytes) {
  // avail_in is a uInt, so the size must fit before it is cast below.
  if (bytes.size() > UINT_MAX / 2) throw std::runtime_error("too large to compress");
  // Reset first, so that a text left half done by an exception does not
  // reach into the next one.
  if (deflateReset(&stream_) != Z_OK) throw std::runtime_error("the compressor cannot be set up");
  stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream_.avail_in = static_cast<uInt>(bytes.size());
  std::string out;
  for (;;) {
    const std::size_t filled = out.size();
    // Each round adds a block and then trims what deflate left unused: 150,000 compressed bytes
    // take three rounds of 65,536, 65,536 and 18,928.
    out.resize(filled + kOutputBlockBytes);
    stream_.next_out = reinterpret_cast<Bytef*>(out.data() + filled);
    stream_.avail_out = static_cast<uInt>(kOutputBlockBytes);
    const int status = deflate(&stream_, Z_FINISH);
    out.resize(out.size() - stream_.avail_out);
    if (status == Z_STREAM_END) return out;
    // Under Z_FINISH these two statuses mean that the output block is full and another is needed,
    // not that compression failed.
    if (status != Z_OK && status != Z_BUF_ERROR) throw std::runtime_error("the invoice cannot be compressed");
  }
}

GzipStream::GzipStream(ByteSink out) : out_(std::move(out)) { startDeflate(&stream_); }

GzipStream::~GzipStream() { deflateEnd(&stream_); }

void GzipStream::deflateInto(int flush) {
  unsigned char buffer[64 * 1024];
  for (;;) {
    stream_.next_out = buffer;
    stream_.avail_out = sizeof buffer;
    const int status = deflate(&stream_, flush);
    if (status == Z_STREAM_ERROR) throw std::runtime_error("the invoice cannot be compressed");
    const std::size_t made = sizeof buffer - stream_.avail_out;
    if (made > 0) out_(std::string_view(reinterpret_cast<const char*>(buffer), made));
    // When finishing, only Z_STREAM_END shows that the trailer is out. Otherwise room left in the
    // buffer shows that deflate has taken all input; a buffer filled exactly may hide more output,
    // so deflate is called again, and a Z_BUF_ERROR from that extra call is harmless.
    if (flush == Z_FINISH ? status == Z_STREAM_END : stream_.avail_out != 0) return;
  }
}

void GzipStream::write(std::string_view bytes) {
  while (!bytes.empty()) {
    // Input goes in slices that fit a uInt; deflateInto uses up each slice before the next
    // replaces next_in.
    const std::size_t n = std::min<std::size_t>(bytes.size(), UINT_MAX / 2);
    stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream_.avail_in = static_cast<uInt>(n);
    deflateInto(Z_NO_FLUSH);
    bytes.remove_prefix(n);
  }
}

// Writes the remaining data and the gzip trailer, which the destructor does not do. The stream is
// not reset afterwards, so no write may follow.
void GzipStream::finish() {
  stream_.next_in = nullptr;
  stream_.avail_in = 0;
  deflateInto(Z_FINISH);
}

std::optional<std::string> gzipDecompress(std::string_view gzipped, std::size_t limit) {
  Inflater inflater;
  if (!inflater.ready() || gzipped.size() > UINT_MAX) return std::nullopt;
  z_stream* z = inflater.get();
  z->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gzipped.data()));
  z->avail_in = static_cast<uInt>(gzipped.size());
  std::string out;
  char buffer[65536];
  for (;;) {
    z->next_out = reinterpret_cast<Bytef*>(buffer);
    z->avail_out = sizeof buffer;
    const int status = inflate(z, Z_NO_FLUSH);
    if (status != Z_OK && status != Z_STREAM_END) return std::nullopt;
    const std::size_t produced = sizeof buffer - z->avail_out;
    // Checked before appending, so the result never grows past the limit, however far a small
    // input expands.
    if (out.size() + produced > limit) return std::nullopt;
    out.append(buffer, produced);
    // Bytes after the end of the first gzip member make the whole input count as invalid, so
    // joined members are refused too.
    if (status == Z_STREAM_END) return z->avail_in == 0 ? std::optional<std::string>(std::move(out)) : std::nullopt;
    if (produced == 0 && z->avail_in == 0) return std::nullopt;  // cut short
  }
}

}  // namespace codec
