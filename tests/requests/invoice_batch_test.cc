// A batch as its request carries it: the indexes, the compression rule
// (told from the sizes the check kept, and matched against the element as
// made) and the per-index signature. The signatures were computed independently with
// Python's hashlib (sha3_512 over the request ID, the signature time, the
// signing key and each operation's upper-case digest of its name and
// Base64 text); the service's own sample requests are not at hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec/base64.h"
#include "codec/gzip.h"
#include "codec/request_signature.h"
#include "requests/invoice_batch.h"
#include "requests/service_interface.h"
#include "state/run_refusal.h"

namespace {

using requests::BatchInvoice;
using requests::CheckedInvoice;
using requests::InvoiceOperation;

// The two expected signatures below were computed from exactly these three values, so a change to
// any one of them means working out both anew outside the program.
constexpr const char* kRequestId = "RID5550001QWE";
constexpr const char* kSignatureTime = "20261215153000";
constexpr const char* kSigningKey = "ce-8f5e-215119fa7dd621DLMRHRLH2S";

// What the check keeps of each invoice: its sizes as sent.
std::vector<CheckedInvoice> checkedOf(const std::vector<BatchInvoice>& invoices) {
  std::vector<CheckedInvoice> checked;
  for (const BatchInvoice& invoice : invoices) {
    // Filled by position: the plain and the gzipped size are what layoutOf goes by, as it is never
    // handed the invoice text itself.
    checked.push_back({invoice.file, invoice.operation, "", "", invoice.text.size(),
                       codec::gzipCompress(invoice.text).size(), "", "", ""});
  }
  return checked;
}

// The element as a batch makes it, one invoice after another.
requests::BatchElement elementOf(const std::vector<BatchInvoice>& invoices, requests::Compression compression,
                                 requests::ElectronicHash electronicHash = requests::ElectronicHash::Omit) {
  requests::BatchElement element = requests::openBatchElement(compression, electronicHash, 0);
  // One compressor serves the invoices in turn, while checkedOf compresses each with a separate
  // call; foretold and real sizes agree only if both ways give the same length.
  codec::GzipCompressor compressor;
  for (const BatchInvoice& invoice : invoices) requests::appendBatchInvoice(element, invoice, compressor);
  requests::closeBatchElement(element);
  return element;
}

std::vector<BatchInvoice> threeInvoices() {
  // Each text takes a different operation. The second holds four two-byte letters and is 46 bytes
  // long, so its Base64 ends in two padding signs; the others, at 32 bytes, end in one.
  return {{"a.xml", InvoiceOperation::Create, "<InvoiceData>A-1</InvoiceData>\r\n"},
          {"b.xml", InvoiceOperation::Modify, "<InvoiceData>A-2 \xC3\xA1rv\xC3\xADzt\xC5\xB1r\xC5\x91</InvoiceData>\r\n"},
          {"c.xml", InvoiceOperation::Storno, "<InvoiceData>A-3</InvoiceData>\r\n"}};
}

TEST(InvoiceBatch, SignsEachIndexOverItsOperationAndBase64AsSent) {
  const std::vector<BatchInvoice> invoices = threeInvoices();
  // The 2000 counts the bytes of the request around the operations element. ASSERT, as the
  // signatures below hold only for the uncompressed form.
  ASSERT_EQ(requests::layoutOf(checkedOf(invoices), 2000, requests::ElectronicHash::Omit).compression,
            requests::Compression::None);
  const requests::BatchElement batch = elementOf(invoices, requests::Compression::None);
  EXPECT_EQ(codec::computeRequestSignatureV3(kRequestId, kSignatureTime, kSigningKey, requests::signedOperations(batch)),
            "1822F77D5972E33A5E5042663226D4B9F5C4562405116C958EE700A33B28842316C3A430D6BBEAB052E0BABC6736F772593B97DD21"
            "283578D29243BA6E549295");
  // The index order is part of what is signed.
  const std::vector<BatchInvoice> swapped{invoices[1], invoices[0], invoices[2]};
  // The same texts with the first two exchanged: b.xml becomes index 1, and its digest is chained
  // first.
  const requests::BatchElement other = elementOf(swapped, requests::Compression::None);
  EXPECT_EQ(codec::computeRequestSignatureV3(kRequestId, kSignatureTime, kSigningKey, requests::signedOperations(other)),
            "E4F299E4CEE68639FC097A97150D93CFE983B316A0B24EA7CA4A9D61C4FDFFB4C230B6FBCEF120AC24F56185E31A95146D218F393E"
            "16B45D6164712049AD1ECA");
}

TEST(InvoiceBatch, CarriesIndexesOneToNInTheOrderGiven) {
  const std::vector<BatchInvoice> invoices = threeInvoices();
  const std::string expected =
      "<invoiceOperations><compressedContent>false</compressedContent>"
      "<invoiceOperation><index>1</index><invoiceOperation>CREATE</invoiceOperation>"
      "<invoiceData>PEludm9pY2VEYXRhPkEtMTwvSW52b2ljZURhdGE+DQo=</invoiceData></invoiceOperation>"
      "<invoiceOperation><index>2</index><invoiceOperation>MODIFY</invoiceOperation>"
      "<invoiceData>PEludm9pY2VEYXRhPkEtMiDDoXJ2w616dMWxcsWRPC9JbnZvaWNlRGF0YT4NCg==</invoiceData></invoiceOperation>"
      "<invoiceOperation><index>3</index><invoiceOperation>STORNO</invoiceOperation>"
      "<invoiceData>PEludm9pY2VEYXRhPkEtMzwvSW52b2ljZURhdGE+DQo=</invoiceData></invoiceOperation>"
      "</invoiceOperations>";
  EXPECT_EQ(elementOf(invoices, requests::Compression::None).text, expected);
  // layoutOf works this size out from byte counts alone. It must agree with the finished text to
  // the byte, since the choice of compression and the refusal both rest on it.
  EXPECT_EQ(requests::layoutOf(checkedOf(invoices), 2000, requests::ElectronicHash::Omit).operationsBytes,
            expected.size());
}

// The electronic hash is the SHA3-512 of the invoice data as sent (Python's
// hashlib.sha3_512 of the first invoice's Base64 text).
TEST(InvoiceBatch, AnElectronicHashFollowsEachInvoiceWhereAsked) {
  const std::vector<BatchInvoice> invoices = threeInvoices();
  const requests::BatchElement batch = elementOf(invoices, requests::Compression::None, requests::ElectronicHash::Include);
  // The first closing tag directly followed by an opening one of that name ends the first list
  // item. The inner element of the same name is followed by invoiceData, so the cut does not fall
  // there.
  EXPECT_EQ(batch.text.substr(0, batch.text.find("</invoiceOperation><invoiceOperation>")),
            "<invoiceOperations><compressedContent>false</compressedContent>"
            "<invoiceOperation><index>1</index><invoiceOperation>CREATE</invoiceOperation>"
            "<invoiceData>PEludm9pY2VEYXRhPkEtMTwvSW52b2ljZURhdGE+DQo=</invoiceData>"
            "<electronicInvoiceHash cryptoType=\"SHA3-512\">5F5A690DBA03770DD4ED7AB3D6461F1DF64744142D6C9C8369F49DB427C06F6C"
            "3E00E733875D02FB119A35E75F621FF3BB3CD5F78035AA28BCB8F11023714242</electronicInvoiceHash>");
  // The hash adds its tags and 128 hex digits to each invoice, and the foretold size has to
  // include them.
  EXPECT_EQ(requests::layoutOf(checkedOf(invoices), 2000, requests::ElectronicHash::Include).operationsBytes,
            batch.text.size());
}

TEST(InvoiceBatch, SplitsIntoConsecutiveBatchesOfAtMostAHundred) {
  const struct {
    std::size_t files;
    // A full batch must not leave an empty one behind it, and what remains goes into a last,
    // shorter one: 250 gives 100, 100 and 50.
    std::vector<std::size_t> sizes;
  } cases[] = {{1, {1}}, {100, {100}}, {101, {100, 1}}, {250, {100, 100, 50}}};
  for (const auto& c : cases) {
    std::vector<CheckedInvoice> invoices(c.files);
    // Named by position, so that the last name shows the end of the list reached the last batch:
    // "249" for 250 files.
    for (std::size_t i = 0; i < c.files; ++i) invoices[i].file = std::to_string(i);
    const auto batches = requests::splitIntoBatches(invoices);
    std::vector<std::size_t> sizes;
    for (const auto& batch : batches) sizes.push_back(batch.size());
    EXPECT_EQ(sizes, c.sizes) << c.files << " files";
    EXPECT_EQ(batches.back().back().file, std::to_string(c.files - 1));
  }
}

// Invoices of compressible text, `count` of `bytes` each.
std::vector<BatchInvoice> largeInvoices(std::size_t count, std::size_t bytes) {
  std::vector<BatchInvoice> invoices;
  for (std::size_t i = 0; i < count; ++i) {
    std::string text = "<InvoiceData>";
    // Each line holds the length reached so far, so the lines differ and still compress well. The
    // result is a little longer than asked for: the last line may pass the mark, and the closing
    // tag comes on top.
    while (text.size() < bytes) {
      const std::string at = std::to_string(text.size());
      text.append("<line>").append(at).append("</line>");
    }
    std::string name("f");
    name.append(std::to_string(i)).append(".xml");
    invoices.push_back({name, InvoiceOperation::Create, text.append("</InvoiceData>")});
  }
  return invoices;
}

// The service takes a request of at most 10 MiB: 10,485,760 bytes.
constexpr std::size_t kServiceRequestLimit = 10'485'760;

TEST(InvoiceBatch, CompressesEveryInvoiceOnlyWhenTheRequestWouldNotFitUncompressed) {
  // Three invoices of 2 MB: 8 MB of Base64 fits beside a small envelope.
  const std::vector<BatchInvoice> invoices = largeInvoices(3, 2'000'000);
  const std::vector<CheckedInvoice> checked = checkedOf(invoices);
  EXPECT_EQ(requests::layoutOf(checked, 2000, requests::ElectronicHash::Omit).compression, requests::Compression::None);

  const std::size_t plain = elementOf(invoices, requests::Compression::None).text.size();
  // The smallest envelope that takes the uncompressed request over: together they make the limit
  // plus one byte, so one byte less of envelope lands exactly on the limit.
  const std::size_t envelope = kServiceRequestLimit - plain + 1;
  const requests::BatchLayout fits = requests::layoutOf(checked, envelope - 1, requests::ElectronicHash::Omit);
  EXPECT_EQ(fits.compression, requests::Compression::None) << "exactly at the limit still fits";
  EXPECT_EQ(fits.operationsBytes, plain);
  const requests::BatchLayout over = requests::layoutOf(checked, envelope, requests::ElectronicHash::Omit);
  ASSERT_EQ(over.compression, requests::Compression::Gzip);
  const requests::BatchElement gzipped = elementOf(invoices, over.compression);
  EXPECT_EQ(over.operationsBytes, gzipped.text.size());
  EXPECT_NE(gzipped.text.find("<compressedContent>true</compressedContent>"), std::string::npos);
  std::size_t at = 0;
  for (const BatchInvoice& invoice : invoices) {
    // Each search starts where the last invoice ended, so the data is met in index order. Base64
    // has no angle bracket, so the next closing tag is the right end.
    const std::size_t start = gzipped.text.find("<invoiceData>", at) + std::string_view("<invoiceData>").size();
    at = gzipped.text.find("</invoiceData>", start);
    EXPECT_EQ(codec::gzipDecompress(codec::decodeBase64(gzipped.text.substr(start, at - start)), 1u << 30), invoice.text);
  }
}

// Compressed, a request of exactly 10,485,760 bytes is taken; one byte
// more is refused.
TEST(InvoiceBatch, TheCompressedRequestsLimitIsExact) {
  // Some 18 MB of text makes 24 MB of Base64, over the limit whatever the envelope, so only the
  // gzipped size decides here.
  const std::vector<BatchInvoice> invoices = largeInvoices(3, 6'000'000);
  const std::vector<CheckedInvoice> checked = checkedOf(invoices);
  ASSERT_EQ(requests::layoutOf(checked, 2000, requests::ElectronicHash::Omit).compression, requests::Compression::Gzip);
  const std::size_t envelope = kServiceRequestLimit - elementOf(invoices, requests::Compression::Gzip).text.size();
  const requests::BatchLayout atTheLimit = requests::layoutOf(checked, envelope, requests::ElectronicHash::Omit);
  EXPECT_EQ(atTheLimit.compression, requests::Compression::Gzip);
  EXPECT_EQ(envelope + atTheLimit.operationsBytes, 10'485'760u);
  EXPECT_THROW(requests::layoutOf(checked, envelope + 1, requests::ElectronicHash::Omit), RunRefusal);
}

TEST(InvoiceBatch, RefusesABatchThatWouldNotFitEvenCompressed) {
  // Small invoices are enough, because the envelope passed below already takes up the whole limit.
  const std::vector<CheckedInvoice> invoices = checkedOf(largeInvoices(2, 1000));
  try {
    requests::layoutOf(invoices, kServiceRequestLimit, requests::ElectronicHash::Omit);
    FAIL() << "no refusal";
  } catch (const RunRefusal& refusal) {
    // The refusal has to name the first and the last file of the batch, which is why the exception
    // is caught and read.
    EXPECT_NE(std::string(refusal.what()).find("f0.xml to f1.xml"), std::string::npos) << refusal.what();
  }
}

}  // namespace
