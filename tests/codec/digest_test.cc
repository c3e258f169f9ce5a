/*
 * Compares digests and request signatures with fixed upper-case hex strings of 128 digits, the
 * length of a 512-bit hash. The plain hashes are checked first against known answers, so that a
 * failing signature beside passing hashes points to how its input is put together. The comparison
 * is exact, so lower-case digits would fail as well.
 */
#include <gtest/gtest.h>

#include "codec/request_signature.h"
#include "codec/digest_hex.h"

namespace {

TEST(Sha512UpperHex, KnownAnswers) {
  // The empty input matters in its own right: it must give the digest of zero bytes, not an empty
  // string.
  struct Case { std::string in, hex; } cases[] = {
      {"abc",
       "DDAF35A193617ABACC417349AE20413112E6FA4E89A97EA20A9EEEE64B55D39A2192992A274FC1A836BA3C23A3FEEBBD454D4423643CE80E2A9AC94FA54CA49F"},
      {"",
       "CF83E1357EEFB8BDF1542850D66D8007D620E4050B5715DC83F4A921D36CE9CE47D0D13C5D85F2B0FF8318D2877EEC2F63B931BD47417A81A538327AF927DA3E"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "204A8FC6DDA82F0A0CED7BEB8E08A41657C16EF468B228A8279BE331A703C33596FD15C13B1B07F9AA1D3BEA57789CA031AD85C7A71DD70354EC631238CA3445"},
  };
  for (const auto& c : cases) EXPECT_EQ(codec::sha512UpperHex(c.in), c.hex) << c.in;
}

// SHA-3 adds its own suffix bits before padding, so the earlier Keccak padding would give other
// digests even for these short inputs.
TEST(Sha3_512UpperHex, KnownAnswers) {
  // FIPS 202 examples.
  EXPECT_EQ(codec::sha3_512UpperHex("abc"),
            "B751850B1A57168A5693CD924B6B096E08F621827444F70D884F5D0240D2712E10E116E9192AF3C91A7EC57647E3934057340B4CF408D5A56592F8274EEC53F0");
  EXPECT_EQ(codec::sha3_512UpperHex(""),
            "A69F73CCA23A9AC5C8B567DC185A756E97C982164FE25859E0D1DCC1475C80A615B2123AF1F5F94C11E3E9402C3AC558F500199D95B6D3E301758586281DCD26");
}

TEST(Sha512UpperHex, HashesUtf8Bytes) {
  // U+00E9 is hashed as C3 A9, not as the single byte E9.
  EXPECT_NE(codec::sha512UpperHex("\xC3\xA9"), codec::sha512UpperHex(std::string("\xE9\x00", 2)));
  // The comparison above rules out hashing UTF-16LE, where the character is E9 00 and needs an
  // explicit length to keep its zero byte; this one rules out Latin-1.
  EXPECT_NE(codec::sha512UpperHex("\xC3\xA9"), codec::sha512UpperHex("\xE9"));
}

// Expected values computed with Python's hashlib, independent of this code.
TEST(RequestSignature, KnownAnswers) {
  // An empty checksum adds nothing to the hashed text. With one, the second case hashes
  // "D20190305140912320190305130709 key1497598152", so trimming the key or moving the checksum
  // would change the result.
  struct Case { const char* id; const char* time; const char* key; const char* checksum; const char* hex; } cases[] = {
      // sha512("D20190305140912320190305130709key"): the parts joined as they are.
      {"D201903051409123", "20190305130709", "key", "",
       "A2FD597321B0D93B225B7A35517C252E9B6D9BE2357D2FA5178672D0D9102055F68A0788942753A5D280658442A4CC7119DB189399260988FAB0C17C82763507"},
      // A blank before the key stays; the checksum comes last.
      {"D201903051409123", "20190305130709", " key", "1497598152",
       "904C0ACCE7835F85963F40B0C55B109467BC63AD0E688CA4C44BBF226D16F73B84FABBF2E3100EC74C21714F05DD277140C40A3AEDE73EE9D70FFA494458F966"},
  };
  for (const auto& c : cases) EXPECT_EQ(codec::computeRequestSignature(c.id, c.time, c.key, c.checksum), c.hex) << c.key;
}

}  // namespace

namespace {

// Expected values computed with Python's hashlib, independent of this code.
TEST(RequestSignatureV3, ChainsEachOperationsDigest) {
  // An empty operation list is valid input and still gives a full digest, which sets the base case
  // apart from the chained one below.
  EXPECT_EQ(codec::computeRequestSignatureV3("RID0001", "20210101120000", "key-1", {}),
            "5DB7EE9D5D797790EAB6B68BBF25C644F4EBA75B2021C71A873DC3D2E909B96D9D7EE012CED1655518C6138D9C329BAC198A3C9629803E43EDEDF9A595831838");
  // Each operation pairs a name with a list of text pieces. The second one is split into RE and
  // VG, neither a whole base64 group, so pieces need not end on a group boundary.
  EXPECT_EQ(codec::computeRequestSignatureV3("RID0001", "20210101120000", "key-1", {{"CREATE", {"QUJD"}}, {"MODIFY", {"RE", "VG"}}}),
            "83DD3B768333DD62FCE3E9FE452EF30A0EE204D59D60F9D431EF7B0EA35337E1991AB2BC4378BD0EE535DB87A21AFAF6BEAFBE892F43EC05EFEF4244A17AA9BC");
}

}  // namespace
