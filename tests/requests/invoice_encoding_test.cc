/*
 * Checks the call that turns an XML invoice file into Base64 text at the end of a request body the
 * caller already holds. Helpers decode and hash that text with one-shot library calls, and the
 * outcome is compared with recorded texts, counted sizes and a recomputed digest. encoding()
 * builds the settings for each call, and the tests vary the compression and the two limits. The
 * body starts as "<head>" in every test, so that a lost or changed beginning shows.
 */
#include "requests/invoice_encoding.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <filesystem>
#include <string>

#include "scratch_dir.h"
#include "state/run_refusal.h"
#include "zlib_gunzip.h"

namespace {

using requests::InvoiceCompression;

const std::filesystem::path kFixtures = std::filesystem::path(SOURCE_DIR) / "tests" / "requests" / "line_form";

// OpenSSL's and zlib's one-shot functions, apart from the program's streams.
std::string decodedBase64(const std::string& text) {
  std::string bytes(text.size() / 4 * 3, '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  // EVP_DecodeBlock counts padding as decoded zero bytes, so its result is a multiple of three and
  // the surplus is cut off here: "QQ==" gives 3, less 2, leaving 1 byte.
  bytes.resize(static_cast<std::size_t>(n) - (text.ends_with("==") ? 2 : text.ends_with("=") ? 1 : 0));
  return bytes;
}

std::string sha3Hex(const std::string& text) {
  unsigned char digest[64];
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha3_512(), nullptr);
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 15];
  }
  return hex;
}

// The default limits lie far above the inputs used here, so a test meets a limit only where it
// passes one.
requests::InvoiceEncoding encoding(InvoiceCompression compression, std::size_t maxInvoice = 1u << 30,
                                   std::size_t maxBody = 1u << 30) {
  requests::InvoiceEncoding e;
  e.compression = compression;
  e.digest = codec::DigestKind::Sha3_512UpperHex;
  e.hashedPrefix = "CREATE";
  e.maxInvoiceBytes = maxInvoice;
  e.maxBodyBytes = maxBody;
  return e;
}

// Each awkward input, appended after what the body held: its Base64 text
// decodes (and, compressed, inflates) to the line form recorded from the
// tree-based serialiser, and the hash is that of operation and text.
TEST(InvoiceEncoding, AwkwardInputsInBothFormsDecodeToTheRecordedLineForm) {
  // A new fixture is picked up by being placed in this directory, and needs its recorded .sent
  // text beside it.
  for (const auto& entry : std::filesystem::directory_iterator(kFixtures)) {
    if (entry.path().extension() != ".xml") continue;
    const std::string sent = readFile(std::filesystem::path(entry.path()).replace_extension(".sent"));
    for (const InvoiceCompression compression : {InvoiceCompression::None, InvoiceCompression::Gzip}) {
      std::string body = "<head>";
      const requests::EncodedInvoice invoice = requests::appendEncodedInvoice(entry.path().string(), encoding(compression), body);
      const std::string name = entry.path().filename().string() + (compression == InvoiceCompression::Gzip ? " gzip" : "");
      ASSERT_TRUE(body.starts_with("<head>")) << name;
      const std::string text = body.substr(6);
      EXPECT_TRUE(invoice.appended) << name;
      // Counted before compression, so the figure is the same for both forms.
      EXPECT_EQ(invoice.invoiceBytes, sent.size()) << name;
      EXPECT_EQ(invoice.base64Bytes, text.size()) << name;
      EXPECT_EQ(invoice.digest, sha3Hex("CREATE" + text)) << name;
      const std::string bytes = decodedBase64(text);
      EXPECT_EQ(compression == InvoiceCompression::Gzip ? zlibGunzip(bytes) : bytes, sent) << name;
    }
  }
}

// At the limits: one byte under and the limit itself are appended, one
// byte over leaves the body as it was, with the sizes still counted.
TEST(InvoiceEncoding, LimitsOfInvoiceAndBody) {
  const std::string path = (kFixtures / "namespaces_declared_deep.xml").string();
  const std::size_t invoiceSize = readFile(kFixtures / "namespaces_declared_deep.sent").size();
  // Base64 writes four characters for every three bytes begun: 10 bytes give (10 + 2) / 3 = 4
  // groups, 16 characters.
  const std::size_t textSize = (invoiceSize + 2) / 3 * 4;
  const std::size_t head = 6;
  // Each case moves one limit and leaves the other at 2^30. The body's limit covers the bytes
  // already there as well, hence head + textSize.
  struct Case { const char* name; std::size_t maxInvoice, maxBody; bool appended; } cases[] = {
      {"invoice at its limit", invoiceSize, 1u << 30, true},
      {"invoice one byte over", invoiceSize - 1, 1u << 30, false},
      {"body at its limit", 1u << 30, head + textSize, true},
      {"body one byte over", 1u << 30, head + textSize - 1, false},
  };
  for (const auto& c : cases) {
    std::string body = "<head>";
    const requests::EncodedInvoice invoice =
        requests::appendEncodedInvoice(path, encoding(InvoiceCompression::None, c.maxInvoice, c.maxBody), body);
    EXPECT_EQ(invoice.appended, c.appended) << c.name;
    EXPECT_EQ(body.size(), c.appended ? head + textSize : head) << c.name;
    EXPECT_EQ(invoice.invoiceBytes, invoiceSize) << c.name;
    EXPECT_EQ(invoice.base64Bytes, textSize) << c.name;
  }
}

TEST(InvoiceEncoding, ARefusedFileLeavesTheBodyAsItWas) {
  ScratchDir dir;
  // The mismatched end tag comes only after some 550,000 bytes, when a reader working in pieces
  // has much of the text behind it; whatever was appended by then must be taken off again.
  std::string document = "<a>";
  for (int i = 0; i < 50000; ++i) document += "<b>text</b>";
  writeFile("bad.xml", document + "</c>");
  std::string body = "<head>";
  EXPECT_THROW(requests::appendEncodedInvoice("bad.xml", encoding(InvoiceCompression::Gzip), body), RunRefusal);
  EXPECT_EQ(body, "<head>");
}

}  // namespace
