#include "codec/exchange_token_decoder.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

// Ciphertexts made with Python's cryptography package (AES-128-ECB, and
// its PKCS#7 padder where the padding is right):
//   Cipher(algorithms.AES(key), modes.ECB()).encryptor()
const char* const kKey = "0123456789abcdef";

TEST(ExchangeTokenDecoder, DecryptsPaddedTokens) {
  struct Case { const char* name; const char* key; const char* token; const char* plain; } cases[] = {
      {"two blocks, pad of four", kKey, "yXw/doI0MWvhYO4tMAdHX6SGRF0GM87aTGNDP5q+XYw=", "SBX-0123456789abcdef01234567"},
      // The key's windows-1250 bytes c1 72 76 ed 7a 74 fb 72 f5, zero-filled.
      {"short Hungarian key", "\xC3\x81rv\xC3\xADzt\xC5\xB1r\xC5\x91", "yMnVa5IaPIoqmY5FwzHelJx/bsVLE5ZWP50Ydk6C66o=",
       "TOKEN-1234567890"},
      // "ő" is the one byte f5: the key is 16 bytes, and more are ignored.
      {"sixteen bytes", "0123456789abcde\xC5\x91", "nau0R5w2qXD3CDbjACOkoy+ZWOrItDcO/ZUarix15vI=", "TOKEN-1234567890"},
      {"seventeenth character ignored", "0123456789abcde\xC5\x91X", "nau0R5w2qXD3CDbjACOkoy+ZWOrItDcO/ZUarix15vI=",
       "TOKEN-1234567890"},
      {"pad of five", kKey, "iHsaessqnhHc74IfI/CVaw==", "ABCDEFGHIJK"},
  };
  for (const auto& c : cases) EXPECT_EQ(codec::decryptExchangeToken(c.token, c.key), c.plain) << c.name;
}

// What a wrong key gives: padding that is not PKCS#7's, or no whole block.
TEST(ExchangeTokenDecoder, RefusesWhatIsNotAPaddedText) {
  struct Case { const char* name; const char* token; } cases[] = {
      {"no ciphertext", "===="},
      {"one byte", "QQ=="},
      {"not a whole block", "yXw/doI0MWvhYO4tMAdHX6SGRF0GM87aTGNDP5q+"},
      {"last byte 05, the four before it not", "nLC8htEwfNDFprb2zBju+w=="},
      {"last byte 00", "XWCtWMVkqnTtFos5rqXqEA=="},
      {"last byte 11, longer than a block", "Fbz+Tp0UFIb6S6KlVHALBA=="},
  };
  for (const auto& c : cases) EXPECT_THROW(codec::decryptExchangeToken(c.token, kKey), std::runtime_error) << c.name;
}

TEST(ExchangeTokenDecoder, WholePadBlockLeavesNothing) {
  // Sixteen bytes 0x10: a valid pad and no text.
  EXPECT_EQ(codec::decryptExchangeToken("N3Ii4GGpJMWRzZwn6hY+1A==", kKey), "");
}

// The service's tokens: printable ASCII, 1 to 50 characters, not all blanks.
TEST(ExchangeTokenDecoder, PlausibleTokens) {
  const struct {
    std::string token;
    bool plausible;
  } kCases[] = {
      {"SBX-0123456789abcdef", true}, {std::string(50, 'S'), true}, {"a ~!", true},
      {"", false},                    {std::string(51, 'S'), false}, {"   ", false},
      {"SBX-\xC3\xA9", false},        {"SBX-\xE9", false},            {"SBX-\x07" "bell", false},
      {"SBX-\x7F", false},            {std::string("SBX-\0", 5), false},
  };
  for (const auto& c : kCases) EXPECT_EQ(codec::plausibleExchangeToken(c.token), c.plausible) << c.token;
}

}  // namespace
