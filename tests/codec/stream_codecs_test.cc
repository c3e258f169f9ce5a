// The streaming encoders against outside references: RFC 4648's Base64
// vectors, RFC 1952's header, zlib's own inflate and published digests.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "codec/base64_stream.h"
#include "codec/gzip.h"
#include "codec/running_digest.h"
#include "zlib_gunzip.h"

namespace {

// The text of the bytes fed in pieces of `step` bytes.
std::string base64InPieces(std::string_view bytes, std::size_t step) {
  std::string text;
  codec::Base64Stream stream([&text](std::string_view piece) { text.append(piece); });
  for (std::size_t at = 0; at < bytes.size(); at += step) stream.write(bytes.substr(at, step));
  stream.finish();
  return text;
}

TEST(Base64Stream, Rfc4648VectorsInAnyPieces) {
  struct Case { const char* bytes; const char* text; } cases[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (const auto& c : cases) {
    for (std::size_t step : {1, 2, 3, 4, 7}) EXPECT_EQ(base64InPieces(c.bytes, step), c.text) << c.bytes << " by " << step;
  }
}

// The service asks for level 1: RFC 1952's XFL byte then says 4, "fastest".
TEST(GzipStream, LevelOneInPiecesAsWhole) {
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "<line>" + std::to_string(i * 7919 % 1000) + "</line>\r\n";
  const std::string whole = codec::gzipCompress(text);
  ASSERT_GT(whole.size(), 10u);
  EXPECT_EQ(static_cast<unsigned char>(whole[8]), 4);
  std::string streamed;
  codec::GzipStream stream([&streamed](std::string_view piece) { streamed.append(piece); });
  for (std::size_t at = 0; at < text.size(); at += 1000) stream.write(std::string_view(text).substr(at, 1000));
  stream.finish();
  EXPECT_EQ(streamed, whole);
  EXPECT_EQ(zlibGunzip(streamed), text);
}

// RFC 1952's trailer: CRC-32, then the length modulo 2^32, each four bytes
// little-endian. Data whose trailer is wrong, or that is cut or followed
// by more, is no invoice.
TEST(Gzip, UncompressesOnlyWholeData) {
  const std::string text = "<InvoiceData>Árvíztűrő tükörfúrógép</InvoiceData>";
  const std::string whole = codec::gzipCompress(text);
  const auto flipped = [&](std::size_t fromEnd) {
    std::string bytes = whole;
    bytes[bytes.size() - fromEnd] = static_cast<char>(bytes[bytes.size() - fromEnd] ^ 0x01);
    return bytes;
  };
  EXPECT_EQ(codec::gzipDecompress(whole, 1000), text);
  struct Case { const char* name; std::string bytes; } cases[] = {
      {"CRC", flipped(8)},
      {"length", flipped(4)},
      {"cut", whole.substr(0, whole.size() - 1)},
      {"trailing byte", whole + '\0'},
  };
  for (const Case& c : cases) EXPECT_EQ(codec::gzipDecompress(c.bytes, 1000), std::nullopt) << c.name;
  EXPECT_EQ(codec::gzipDecompress(whole, text.size() - 1), std::nullopt);
}

// One compressor for texts in turn gives each what a fresh stream gives:
// one whose output spans several of its blocks (bytes that barely
// compress), then a small one and an empty one after it.
TEST(GzipCompressor, ReusedAsFresh) {
  std::string noisy;
  unsigned state = 12345;
  for (int i = 0; i < 300000; ++i) {
    state = state * 1103515245u + 12345u;
    noisy += static_cast<char>(state >> 24);
  }
  codec::GzipCompressor compressor;
  for (const std::string& text : {noisy, std::string("<a>small</a>\r\n"), std::string()}) {
    std::string fresh;
    codec::GzipStream stream([&fresh](std::string_view piece) { fresh.append(piece); });
    stream.write(text);
    stream.finish();
    const std::string reused = compressor.compress(text);
    EXPECT_EQ(reused, fresh) << text.size();
    EXPECT_EQ(zlibGunzip(reused), text) << text.size();
  }
}

TEST(RunningDigest, PublishedValuesInPieces) {
  struct Case { codec::DigestKind kind; const char* text; const char* digest; } cases[] = {
      // zlib's and every CRC-32's check value.
      {codec::DigestKind::Crc32Decimal, "123456789", "3421780262"},
      // SHA3-512 of "abc", FIPS 202's example.
      {codec::DigestKind::Sha3_512UpperHex, "abc",
       "B751850B1A57168A5693CD924B6B096E08F621827444F70D884F5D0240D2712E10E116E9192AF3C91A7EC57647E3934057340B4CF408D5A56592F8274EEC53F0"},
  };
  for (const auto& c : cases) {
    codec::RunningDigest digest(c.kind);
    for (const char* p = c.text; *p != '\0'; ++p) digest.update(std::string_view(p, 1));
    EXPECT_EQ(digest.finish(), c.digest) << c.text;
  }
}

}  // namespace
