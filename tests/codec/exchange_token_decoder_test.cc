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

std::string decryptBlock(const std::string& key16, const std::string& block) {
  return aes128Ecb(key16, block, AesDirection::Decrypt);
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
      {"pad longer than the text", "ABCDEFGHIJKLMNO\x7F", "ABCDEFGHIJKLMNO\x7F"},
      {"zero byte cuts its block", std::string("ABCDE\0GHIJKLMNOP", 16) + "QRSTUVWXYZabcdef", "ABCDEQRSTUVWXYZabcdef"},
      {"block of zeros still walked", std::string(16, '\0') + "QRSTUVWXYZabcdef", "QRSTUVWXYZabcdef"},
  };
  for (const auto& c : cases) EXPECT_EQ(codec::decryptExchangeToken(tokenFor(c.plain), kKey), c.result) << c.name;
}

// What the decoder must make of a ciphertext whose last block is short:
// `plainBefore`, then the decryption of `lastBlock` up to its first zero
// byte, the pad rule applied.
std::string expectedWithLastBlock(std::string plainBefore, const std::string& lastBlock) {
  for (const char b : decryptBlock(kKey, lastBlock)) {
    if (b == 0) break;
    plainBefore += b;
  }
  const int pad = static_cast<signed char>(plainBefore.back());
  if (pad >= 1 && static_cast<std::size_t>(pad) <= plainBefore.size()) plainBefore.resize(plainBefore.size() - pad);
  return codec::windows1250ToUtf8(plainBefore);
}

TEST(ExchangeTokenDecoder, ShortLastBlockBorrowsFromThePreviousCiphertextBlock) {
  const std::string cipher = encrypt(kKey, "ABCDEFGHIJKLMNOP") + "wxyz";
  const std::string last = std::string("wxyz") + '\0' + cipher.substr(5, 11);
  EXPECT_EQ(codec::decryptExchangeToken(codec::encodeBase64(cipher), kKey),
            expectedWithLastBlock("ABCDEFGHIJKLMNOP", last));
}

TEST(ExchangeTokenDecoder, ShortOnlyBlockIsFilledWithZeroBytes) {
  // Search for four bytes whose zero-filled block decrypts to a non-empty
  // text, so that the fill shows in the result.
  for (char first = 'a'; first <= 'z'; ++first) {
    const std::string cipher = std::string(1, first) + "xyz";
    const std::string expected = expectedWithLastBlock("", cipher + std::string(12, '\0'));
    if (expected.empty()) continue;
    EXPECT_EQ(codec::decryptExchangeToken(codec::encodeBase64(cipher), kKey), expected);
    return;
  }
  FAIL() << "no test ciphertext found";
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
