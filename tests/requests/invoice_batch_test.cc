// A batch as its request carries it: the indexes, the compression rule and
// the per-index signature. The signatures were computed independently with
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
using requests::InvoiceOperation;

constexpr const char* kRequestId = "RID5550001QWE";
constexpr const char* kSignatureTime = "20261215153000";
constexpr const char* kSigningKey = "ce-8f5e-215119fa7dd621DLMRHRLH2S";

std::vector<BatchInvoice> threeInvoices() {
  return {{"a.xml", InvoiceOperation::Create, "<InvoiceData>A-1</InvoiceData>\r\n"},
          {"b.xml", InvoiceOperation::Modify, "<InvoiceData>A-2 \xC3\xA1rv\xC3\xADzt\xC5\xB1r\xC5\x91</InvoiceData>\r\n"},
          {"c.xml", InvoiceOperation::Storno, "<InvoiceData>A-3</InvoiceData>\r\n"}};
}

TEST(InvoiceBatch, SignsEachIndexOverItsOperationAndBase64AsSent) {
  const std::vector<BatchInvoice> invoices = threeInvoices();
  const requests::PreparedBatch batch = requests::prepareBatch(invoices, 2000, requests::ElectronicHash::Omit);
  ASSERT_EQ(batch.compression, requests::Compression::None);
  EXPECT_EQ(batch.invoiceData[1], "PEludm9pY2VEYXRhPkEtMiDDoXJ2w616dMWxcsWRPC9JbnZvaWNlRGF0YT4NCg==");
  EXPECT_EQ(codec::computeRequestSignatureV3(kRequestId, kSignatureTime, kSigningKey, requests::signedOperations(batch)),
            "1822F77D5972E33A5E5042663226D4B9F5C4562405116C958EE700A33B28842316C3A430D6BBEAB052E0BABC6736F772593B97DD21"
            "283578D29243BA6E549295");
  // The index order is part of what is signed.
  const std::vector<BatchInvoice> swapped{invoices[1], invoices[0], invoices[2]};
  const requests::PreparedBatch other = requests::prepareBatch(swapped, 2000, requests::ElectronicHash::Omit);
  EXPECT_EQ(codec::computeRequestSignatureV3(kRequestId, kSignatureTime, kSigningKey, requests::signedOperations(other)),
            "E4F299E4CEE68639FC097A97150D93CFE983B316A0B24EA7CA4A9D61C4FDFFB4C230B6FBCEF120AC24F56185E31A95146D218F393E"
            "16B45D6164712049AD1ECA");
}

TEST(InvoiceBatch, CarriesIndexesOneToNInTheOrderGiven) {
  const std::vector<BatchInvoice> invoices = threeInvoices();
  const requests::PreparedBatch batch = requests::prepareBatch(invoices, 2000, requests::ElectronicHash::Omit);
  EXPECT_EQ(batch.operationsElement,
            "<invoiceOperations><compressedContent>false</compressedContent>"
            "<invoiceOperation><index>1</index><invoiceOperation>CREATE</invoiceOperation>"
            "<invoiceData>PEludm9pY2VEYXRhPkEtMTwvSW52b2ljZURhdGE+DQo=</invoiceData></invoiceOperation>"
            "<invoiceOperation><index>2</index><invoiceOperation>MODIFY</invoiceOperation>"
            "<invoiceData>PEludm9pY2VEYXRhPkEtMiDDoXJ2w616dMWxcsWRPC9JbnZvaWNlRGF0YT4NCg==</invoiceData></invoiceOperation>"
            "<invoiceOperation><index>3</index><invoiceOperation>STORNO</invoiceOperation>"
            "<invoiceData>PEludm9pY2VEYXRhPkEtMzwvSW52b2ljZURhdGE+DQo=</invoiceData></invoiceOperation>"
            "</invoiceOperations>");
}

TEST(InvoiceBatch, SplitsIntoConsecutiveBatchesOfAtMostAHundred) {
  const struct {
    std::size_t files;
    std::vector<std::size_t> sizes;
  } cases[] = {{1, {1}}, {100, {100}}, {101, {100, 1}}, {250, {100, 100, 50}}};
  for (const auto& c : cases) {
    std::vector<BatchInvoice> invoices(c.files);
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
  const requests::PreparedBatch fits = requests::prepareBatch(invoices, 2000, requests::ElectronicHash::Omit);
  EXPECT_EQ(fits.compression, requests::Compression::None);

  const std::size_t envelope = kServiceRequestLimit - fits.operationsElement.size() + 1;
  const requests::PreparedBatch over = requests::prepareBatch(invoices, envelope - 1, requests::ElectronicHash::Omit);
  EXPECT_EQ(over.compression, requests::Compression::None) << "exactly at the limit still fits";
  const requests::PreparedBatch gzipped = requests::prepareBatch(invoices, envelope, requests::ElectronicHash::Omit);
  ASSERT_EQ(gzipped.compression, requests::Compression::Gzip);
  EXPECT_NE(gzipped.operationsElement.find("<compressedContent>true</compressedContent>"), std::string::npos);
  for (std::size_t i = 0; i < invoices.size(); ++i) {
    EXPECT_EQ(codec::gzipDecompress(codec::decodeBase64(gzipped.invoiceData[i]), 1u << 30), invoices[i].text);
  }
}

// Compressed, a request of exactly 10,485,760 bytes is taken; one byte
// more is refused.
TEST(InvoiceBatch, TheCompressedRequestsLimitIsExact) {
  const std::vector<BatchInvoice> invoices = largeInvoices(3, 6'000'000);
  const requests::PreparedBatch gzipped = requests::prepareBatch(invoices, 2000, requests::ElectronicHash::Omit);
  ASSERT_EQ(gzipped.compression, requests::Compression::Gzip);
  const std::size_t envelope = kServiceRequestLimit - gzipped.operationsElement.size();
  const requests::PreparedBatch atTheLimit = requests::prepareBatch(invoices, envelope, requests::ElectronicHash::Omit);
  EXPECT_EQ(envelope + atTheLimit.operationsElement.size(), 10'485'760u);
  EXPECT_THROW(requests::prepareBatch(invoices, envelope + 1, requests::ElectronicHash::Omit), RunRefusal);
}

TEST(InvoiceBatch, RefusesABatchThatWouldNotFitEvenCompressed) {
  const std::vector<BatchInvoice> invoices = largeInvoices(2, 1000);
  try {
    requests::prepareBatch(invoices, kServiceRequestLimit, requests::ElectronicHash::Omit);
    FAIL() << "no refusal";
  } catch (const RunRefusal& refusal) {
    EXPECT_NE(std::string(refusal.what()).find("f0.xml to f1.xml"), std::string::npos) << refusal.what();
  }
}

}  // namespace
