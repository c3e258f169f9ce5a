/*
 * Checks how INI text becomes the fields of a RunState. loadConfig either looks for the
 * configuration file itself or takes the text as an argument, and it overwrites the start-up
 * values of the fields whose keys it finds. Values it cannot accept end in a RunRefusal, whose
 * message some tests read. Every case starts from a fresh RunState, since a value left by an
 * earlier load would hide a key that was not read.
 */
#include "files/config_file.h"

#include <gtest/gtest.h>

#include "codec/digest_hex.h"
#include "scratch_dir.h"
#include "state/run_refusal.h"

namespace {

using namespace std::string_literals;

// The scratch directory is empty, so nothing overrides the values a RunState starts with.
TEST(ConfigFile, MissingFileKeepsStartUpValues) {
  ScratchDir dir;
  RunState state;
  files::loadConfig(state);
  // The documented defaults; the hash is SHA-512 of the empty text (Python's hashlib).
  EXPECT_EQ(state.signingKey, "");
  EXPECT_EQ(state.exchangeKey, "");
  EXPECT_EQ(state.login, "");
  // Even with no password configured the field holds a digest, not an empty string.
  EXPECT_EQ(state.passwordHash, "CF8106229C33FD1303086C2CB867CEEF1A6EDF61C7BB039EA75C850B68AFC152"
                                "47D0D13C5D85F2B0FF8318D2877EEC2F63B931BD47417A81A538327AF927DA3E");
  EXPECT_EQ(state.requestVersion, "1.1");
  EXPECT_EQ(state.headerVersion, "1.0");
  EXPECT_EQ(state.softwareOperation, "LOCAL_SOFTWARE");
  EXPECT_EQ(state.softwareMainVersion, "1.0");
  EXPECT_EQ(state.softwareDevCountryCode, "HU");
  EXPECT_EQ(state.softwareId, "HU12345678-0000001");
  EXPECT_EQ(state.softwareName, "invoice-report");
  EXPECT_EQ(state.taxNumber, "12345678");
  EXPECT_EQ(state.statusWaitSeconds, 0);
  EXPECT_EQ(state.serviceUrl, "https://api-test.onlineszamla.nav.gov.hu");
}

TEST(ConfigFile, ReadsEveryKey) {
  RunState state;
  // SOFTWERE and SWDEVCOUNRYCODE are the spellings the loader matches, so they must stay as they
  // are here. Correcting them would leave the fields at their defaults.
  files::loadConfig(state,
                    "[HEAD]\nXML_WriteKey=sign\nXML_ChangeKey=exch\nLOGIN=user01\nPASSWORD=secret\nTAXNUMBER=11111111\n"
                    "[SOFTWERE]\nSWID=ABCDEFGHIJKLMNOPQR\nSWNAME=n\nSWOP=ONLINE_SERVICE\nSWMAINVERSION=2.0\n"
                    "SWDEVNAME=d\nSWDEVCONTACT=c\nSWDEVCOUNRYCODE=AT\nSWDEVTAXNUMBER=22222222\n"
                    "[SERVICE]\nURL=https://127.0.0.1:8443\nCAFILE=/tmp/ca.pem\n");
  EXPECT_EQ(state.signingKey, "sign");
  EXPECT_EQ(state.exchangeKey, "exch");
  EXPECT_EQ(state.login, "user01");
  // The state keeps the password as the upper-case hexadecimal SHA-512 of "secret", not as the
  // text itself.
  EXPECT_EQ(state.passwordHash, "BD2A4CF97091386AE93BED9F89C22D1E3A74D05301D38B5E6188D4A077498755"
                                "2CE56B4D64A9EF097761CED99E0F67265B5F76085E5B0EE7CA4696B2AD6FE2B2");
  EXPECT_EQ(state.taxNumber, "11111111");
  EXPECT_EQ(state.softwareId, "ABCDEFGHIJKLMNOPQR");
  EXPECT_EQ(state.softwareName, "n");
  EXPECT_EQ(state.softwareOperation, "ONLINE_SERVICE");
  EXPECT_EQ(state.softwareMainVersion, "2.0");
  EXPECT_EQ(state.softwareDevName, "d");
  EXPECT_EQ(state.softwareDevContact, "c");
  EXPECT_EQ(state.softwareDevCountryCode, "AT");
  EXPECT_EQ(state.softwareDevTaxNumber, "22222222");
  EXPECT_EQ(state.serviceUrl, "https://127.0.0.1:8443");
  EXPECT_EQ(state.caFile, "/tmp/ca.pem");
}

TEST(ConfigFile, EmptyValuesLongValuesAndUsualSpellings) {
  RunState state;
  const std::string longValue(3000, 'k');
  // LOGIN and PASSWORD are present but empty, which is a value like any other. The usual spellings
  // SOFTWARE and SWDEVCOUNTRYCODE are there to be ignored.
  files::loadConfig(state, "[HEAD]\nLOGIN=\nPASSWORD=\nXML_WriteKey=" + longValue +
                               "\n[SOFTWARE]\nSWNAME=ignored\n[SOFTWERE]\nSWDEVCOUNTRYCODE=AT\n");
  EXPECT_EQ(state.login, "");
  EXPECT_EQ(state.passwordHash, codec::sha512UpperHex(""));
  // A value keeps at most 2047 units, so 953 of the 3000 are dropped without a refusal.
  EXPECT_EQ(state.signingKey, std::string(2047, 'k'));
  EXPECT_EQ(state.softwareName, RunState().softwareName);
  EXPECT_EQ(state.softwareDevCountryCode, "HU");
}

TEST(ConfigFile, ValueIsCutAtANulByte) {
  RunState state;
  // The s suffix keeps the text behind the zero byte; as a plain literal it would end at "ab" and
  // LOGIN would never be reached. Only the value is cut, and the next line is still read.
  files::loadConfig(state, "[HEAD]\nXML_WriteKey=ab\0cd\nLOGIN=user01\n"s);
  EXPECT_EQ(state.signingKey, "ab");
  EXPECT_EQ(state.login, "user01");
}

TEST(ConfigFile, ServiceAddressWithControlCharactersIsRefused) {
  for (const std::string url : {"https://h/\x01x", "https://h/ x\x7f", "https://h\t/"}) {
    RunState state;
    EXPECT_THROW(files::loadConfig(state, "[SERVICE]\nURL=" + url + "\n"), RunRefusal) << url;
  }
  RunState state;
  // The cut at the zero byte comes before the check for control characters, so this address is
  // accepted as what stands before it.
  files::loadConfig(state, "[SERVICE]\nURL=https://h\0.evil\n"s);
  EXPECT_EQ(state.serviceUrl, "https://h");
}

TEST(ConfigFile, InterfaceIsChosenOnce) {
  // An empty optional marks a text that must be refused. A missing key and an empty value both
  // mean 1.1, while "3" is not taken as short for 3.0.
  struct Case { std::string text; std::optional<ServiceInterface> chosen; } cases[] = {
      {"", ServiceInterface::V1_1},
      {"[SERVICE]\nINTERFACE=\n", ServiceInterface::V1_1},
      {"[SERVICE]\nINTERFACE=1.1\n", ServiceInterface::V1_1},
      {"[service]\ninterface =  3.0 \n", ServiceInterface::V3_0},
      {"[SERVICE]\nINTERFACE=3\n", std::nullopt},
      {"[SERVICE]\nINTERFACE=2.0\n", std::nullopt},
  };
  for (const auto& c : cases) {
    RunState state;
    if (c.chosen) {
      files::loadConfig(state, c.text);
      EXPECT_EQ(state.serviceInterface, *c.chosen) << c.text;
    } else {
      EXPECT_THROW(files::loadConfig(state, c.text), RunRefusal) << c.text;
    }
  }
}

TEST(ConfigFile, ValueCutCountsUtf16Units) {
  RunState state;
  std::string value;
  for (int i = 0; i < 1100; ++i) value += "\xF0\x9F\x98\x80";  // two units each
  files::loadConfig(state, "[HEAD]\nXML_ChangeKey=" + value + "\n");
  // 1100 characters are 2200 units, above the limit of 2047. That limit is odd, so the last whole
  // pair ends at unit 2046: 1023 characters of four UTF-8 bytes each, 4092 bytes in all.
  EXPECT_EQ(state.exchangeKey.size(), 1023u * 4);
}

}  // namespace

namespace {

// STATUSWAIT takes whole seconds from 0 to 3600, as docs/invoice-report.md
// documents; anything else ends the run before anything is sent.
TEST(ConfigFile, StatusWaitIsWholeSecondsUpToAnHour) {
  // Blanks around the number and one pair of quotes are taken off before it is read, and an empty
  // value counts as 0.
  struct Case { const char* value; long seconds; } accepted[] = {
      {"", 0}, {"0", 0}, {"1", 1}, {"60", 60}, {"3600", 3600}, {" 30 ", 30}, {"\"45\"", 45},
  };
  for (const auto& c : accepted) {
    RunState state;
    files::loadConfig(state, "[SERVICE]\nSTATUSWAIT=" + std::string(c.value) + "\n");
    EXPECT_EQ(state.statusWaitSeconds, c.seconds) << c.value;
  }
  // "60s" and "1.5" begin with a valid number, so the whole value has to be read. "0x10" would be
  // 16 to a parser that guesses the base, and the last value does not fit in 64 bits, so overflow
  // must refuse rather than wrap into the range.
  for (const char* value : {"3601", "10000", "-1", "1.5", "60s", "sixty", "0x10", "99999999999999999999"}) {
    RunState state;
    // Caught by hand because the message is checked too: it has to name the key. An exception of
    // another type leaves the test and fails it.
    try {
      files::loadConfig(state, "[SERVICE]\nSTATUSWAIT=" + std::string(value) + "\n");
      ADD_FAILURE() << value << " was taken";
    } catch (const RunRefusal& refused) {
      EXPECT_NE(std::string(refused.what()).find("STATUSWAIT"), std::string::npos) << value;
    }
  }
}

}  // namespace

namespace {

// The software ID has the schema's form (18 of 0-9, A-Z, -) and the
// predecessor's tax number 8 digits or nothing; any other value ends the
// run before anything is sent, by a line naming the key.
TEST(ConfigFile, SoftwareIdAndPredecessorTaxNumberHaveTheServiceForms) {
  // refusedFor is null where the value must be accepted; otherwise it is the key that the refusal
  // has to name.
  struct Case { const char* section; const char* key; const char* value; const char* refusedFor; } cases[] = {
      {"SOFTWERE", "SWID", "HU12345678-0000001", nullptr},
      {"SOFTWERE", "SWID", "ABCDEFGHIJKLMNOPQ", "SWID"},     // 17
      {"SOFTWERE", "SWID", "ABCDEFGHIJKLMNOPQRS", "SWID"},   // 19
      {"SOFTWERE", "SWID", "hu12345678-0000001", "SWID"},    // lower case
      {"SOFTWERE", "SWID", "HU12345678_0000001", "SWID"},
      {"SOFTWERE", "SWID", "", "SWID"},
      {"HEAD", "PREDECESSOR_TAXNUMBER", "", nullptr},
      {"HEAD", "PREDECESSOR_TAXNUMBER", "11335577", nullptr},
      {"HEAD", "PREDECESSOR_TAXNUMBER", "1133557", "PREDECESSOR_TAXNUMBER"},
      {"HEAD", "PREDECESSOR_TAXNUMBER", "11335577-2-41", "PREDECESSOR_TAXNUMBER"},
      {"HEAD", "PREDECESSOR_TAXNUMBER", "1133557A", "PREDECESSOR_TAXNUMBER"},
  };
  for (const auto& c : cases) {
    RunState state;
    std::string text = "[";  // appended piece by piece, past GCC 12's -Wrestrict misreading at -O3
    text.append(c.section).append("]\n").append(c.key).append("=").append(c.value).append("\n");
    try {
      files::loadConfig(state, text);
      // Reached only when loadConfig returned, so a row that expects a refusal fails here.
      EXPECT_EQ(c.refusedFor, nullptr) << text << "was taken";
      if (std::string_view(c.key) == "PREDECESSOR_TAXNUMBER") {
        EXPECT_EQ(state.predecessorTaxNumber, c.value);
      }
    } catch (const RunRefusal& refused) {
      // This has to stop the test, because the std::string built from refusedFor below must not be
      // given a null pointer.
      ASSERT_NE(c.refusedFor, nullptr) << text << refused.what();
      const std::string message = refused.what();
      // The message quotes the value as configured, for example SWID is "ABCDEFGHIJKLMNOPQ".
      EXPECT_NE(message.find(std::string(c.refusedFor) + " is \"" + c.value + "\""), std::string::npos) << message;
      EXPECT_NE(message.find("nothing was sent"), std::string::npos) << message;
    }
  }
}

}  // namespace
