#include "codec/exchange_token_decoder.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "aes_ecb.h"
#include "codec/base64.h"
#include "codec/windows1250.h"

namespace {

std::string fromHex(std::string_view hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  return bytes;
}

std::string encrypt(const std::string& key16, const std::string& plain) {
  return aes128Ecb(key16, plain, AesDirection::Encrypt);
}

const std::string kKey = "0123456789abcdef";

std::string tokenFor(const std::string& plain) { return codec::encodeBase64(encrypt(kKey, plain)); }

TEST(ExchangeTokenDecoder, Fips197KnownAnswer) {
  // FIPS-197 Appendix B; the key's bytes are its windows-1250 form.
  const std::string key = codec::windows1250ToUtf8(fromHex("2b7e151628aed2a6abf7158809cf4f3c"));
  const std::string token = codec::encodeBase64(fromHex("3925841d02dc09fbdc118597196a0b32"));
  EXPECT_EQ(codec::decryptExchangeToken(token, key),
            codec::windows1250ToUtf8(fromHex("3243f6a8885a308d313198a2e0370734")));
}

TEST(ExchangeTokenDecoder, WalkAndPadRules) {
  struct Case { const char* name; std::string plain, result; } cases[] = {
      {"PKCS#7 block", "ABCDEFGHIJKLMNOP" + std::string(16, '\x10'), "ABCDEFGHIJKLMNOP"},
      {"pad of one", "ABCDEFGHIJKLMNO\x01", "ABCDEFGHIJKLMNO"},
      {"pad of five, bytes before unchecked", "ABCDEFGHIJKLMNO\x05", "ABCDEFGHIJK"},
      {"last byte 0x80", "ABCDEFGHIJKLMNO\x80", codec::windows1250ToUtf8("ABCDEFGHIJKLMNO\x80")},
      // 0xC1 is -63 as a signed byte: nothing is taken off, although 193
      // bytes (its unsigned value) would fit into the 208.
      {"last byte 0xC1 after 207 bytes", std::string(207, 'T') + "\xC1", std::string(207, 'T') + "\xC3\x81"},
      {"pad longer than the text", "ABCDEFGHIJKLMNO\x7F", "ABCDEFGHIJKLMNO\x7F"},
      {"zero byte cuts its block", std::string("ABCDE\0GHIJKLMNOP", 16) + "QRSTUVWXYZabcdef", "ABCDEQRSTUVWXYZabcdef"},
      {"block of zeros still walked", std::string(16, '\0') + "QRSTUVWXYZabcdef", "QRSTUVWXYZabcdef"},
  };
  for (const auto& c : cases) EXPECT_EQ(codec::decryptExchangeToken(tokenFor(c.plain), kKey), c.result) << c.name;
}

// Expected plain bytes worked out with Python's cryptography package: the
// short block built by hand, decrypted, cut at its first zero byte.
TEST(ExchangeTokenDecoder, ShortLastBlockBorrowsFromThePreviousCiphertextBlock) {
  // The last block is "wxyz", a zero byte, then bytes 6 to 16 of the first
  // ciphertext block.
  const std::string cipher = encrypt(kKey, "ABCDEFGHIJKLMNOP") + "wxyz";
  EXPECT_EQ(codec::decryptExchangeToken(codec::encodeBase64(cipher), kKey),
            codec::windows1250ToUtf8(fromHex("4142434445464748494a4b4c4d4e4f50c83535c40d8adee61f69550b0ccf365d")));
}

TEST(ExchangeTokenDecoder, ShortOnlyBlockIsFilledWithZeroBytes) {
  // "axyz" and twelve zero bytes.
  EXPECT_EQ(codec::decryptExchangeToken(codec::encodeBase64("axyz"), kKey),
            codec::windows1250ToUtf8(fromHex("e919c69b265ce0d880faf330d8bdd61c")));
}

TEST(ExchangeTokenDecoder, KeyIsItsFirstSixteenAnsiBytesZeroFilled) {
  const std::string plain = "TOKEN-1234567890" + std::string(16, '\x10');
  const std::string token = codec::encodeBase64(encrypt(std::string("abc") + std::string(13, '\0'), plain));
  EXPECT_EQ(codec::decryptExchangeToken(token, "abc"), "TOKEN-1234567890");
  EXPECT_EQ(codec::decryptExchangeToken(tokenFor(plain), kKey + "IGNORED"), "TOKEN-1234567890");
  // "ő" is one byte (0xF5) in windows-1250, so this key is 16 bytes long.
  const std::string hungarianKey = "0123456789abcde\xC5\x91";
  const std::string hungarianToken = codec::encodeBase64(encrypt("0123456789abcde\xF5", plain));
  EXPECT_EQ(codec::decryptExchangeToken(hungarianToken, hungarianKey), "TOKEN-1234567890");
}

TEST(ExchangeTokenDecoder, FailsWhenNothingIsLeft) {
  EXPECT_THROW(codec::decryptExchangeToken("====", kKey), std::runtime_error);
  EXPECT_THROW(codec::decryptExchangeToken("Q", kKey), std::runtime_error);
  // FIPS-197 Appendix C.1: the plain block begins with a zero byte.
  const std::string key = std::string("\0", 1) + "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f";
  EXPECT_THROW(codec::decryptExchangeToken(codec::encodeBase64(fromHex("69c4e0d86a7b0430d8cdb78070b4c55a")), key),
               std::runtime_error);
}

}  // namespace
