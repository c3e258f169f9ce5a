// Every file of a batch is checked before anything is sent; the refusal
// names the file and what is wrong with it. A file read again to be sent
// goes only as it was checked.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "codec/gzip.h"
#include "requests/batch_invoice.h"
#include "scratch_dir.h"
#include "state/run_refusal.h"

namespace {

constexpr const char* kInvoice30 =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<InvoiceData xmlns=\"http://schemas.nav.gov.hu/OSA/3.0/data\">\n"
    "  <invoiceNumber>A-1</invoiceNumber>\n"
    "</InvoiceData>\n";

constexpr const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";

TEST(BatchInvoice, IsSentInTheLineFormOfInvoiceReport) {
  ScratchDir dir;
  writeFile("a.xml", kInvoice30);
  const requests::BatchInvoice invoice = requests::readBatchInvoice("a.xml", requests::InvoiceOperation::Storno);
  EXPECT_EQ(invoice.text,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
            "<InvoiceData xmlns=\"http://schemas.nav.gov.hu/OSA/3.0/data\"><invoiceNumber>A-1</invoiceNumber></InvoiceData>\r\n");
  EXPECT_EQ(invoice.file, "a.xml");
  EXPECT_EQ(invoice.operation, requests::InvoiceOperation::Storno);
}

TEST(BatchInvoice, RefusesAFileTheServiceWouldNotTake) {
  ScratchDir dir;
  std::filesystem::create_directory("folder.xml");
  writeFile("broken.xml", "<InvoiceData xmlns=\"http://schemas.nav.gov.hu/OSA/3.0/data\"><invoiceNumber>");
  writeFile("old.xml", "<invoiceData xmlns=\"http://schemas.nav.gov.hu/OSA/1.0/data\"/>");
  writeFile("request.xml", "<InvoiceData xmlns=\"http://schemas.nav.gov.hu/OSA/3.0/api\"/>");
  writeFile("prefixed.xml", "<d:InvoiceData xmlns:d=\"http://schemas.nav.gov.hu/OSA/3.0/data\"/>");
  writeFile("doctype.xml", "<!DOCTYPE InvoiceData [<!ENTITY e \"x\">]><InvoiceData xmlns=\"http://schemas.nav.gov.hu/OSA/3.0/data\"/>");
  // Over 15 MB as sent, though well-formed.
  std::string large = "<InvoiceData xmlns=\"http://schemas.nav.gov.hu/OSA/3.0/data\">";
  while (large.size() <= 15u * 1024 * 1024) large += "<line>" + std::string(1000, 'x') + "</line>";
  writeFile("large.xml", large + "</InvoiceData>");
  // Already in the form it is sent in: exactly 15 MiB, 15,728,640 bytes, and
  // one more.
  const std::string head = std::string(kDeclaration) + "<InvoiceData xmlns=\"http://schemas.nav.gov.hu/OSA/3.0/data\"><a>";
  const std::string tail = "</a></InvoiceData>\r\n";
  writeFile("at-limit.xml", head + std::string(15'728'640 - head.size() - tail.size(), 'x') + tail);
  writeFile("over-limit.xml", head + std::string(15'728'641 - head.size() - tail.size(), 'x') + tail);
  EXPECT_EQ(requests::readBatchInvoice("at-limit.xml", requests::InvoiceOperation::Create).text.size(), 15'728'640u);
  const struct {
    const char* file;
    const char* fault;  // a part of the refusal, or nullptr when taken
  } cases[] = {
      {"missing.xml", "missing.xml: no such file"},
      {"folder.xml", "folder.xml"},
      {"broken.xml", "broken.xml: not well-formed XML at line 1"},
      {"old.xml", "old.xml: not an invoice of interface 3.0"},
      {"request.xml", "request.xml: not an invoice of interface 3.0"},
      {"prefixed.xml", nullptr},
      {"doctype.xml", "doctype.xml"},
      {"large.xml", "large.xml: the invoice is 15.0 MB, over the service's limit"},
      {"at-limit.xml", nullptr},
      {"over-limit.xml", "over-limit.xml: the invoice is 15.0 MB, over the service's limit"},
  };
  for (const auto& c : cases) {
    try {
      requests::readBatchInvoice(c.file, requests::InvoiceOperation::Create);
      EXPECT_EQ(c.fault, nullptr) << c.file << " was taken";
    } catch (const RunRefusal& refusal) {
      const std::string message = refusal.what();
      ASSERT_NE(c.fault, nullptr) << c.file << ": " << message;
      EXPECT_EQ(message.rfind(c.fault, 0), 0u) << message;
      EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    }
  }
}

TEST(BatchInvoice, TheCheckKeepsNoTextButWhatTheBatchNeeds) {
  ScratchDir dir;
  writeFile("a.xml", kInvoice30);
  codec::GzipCompressor compressor;
  const requests::CheckedInvoice checked =
      requests::checkBatchInvoice("a.xml", requests::InvoiceOperation::Modify, compressor);
  EXPECT_EQ(checked.file, "a.xml");
  EXPECT_EQ(checked.operation, requests::InvoiceOperation::Modify);
  EXPECT_EQ(checked.number, "A-1");
  EXPECT_EQ(checked.supplierTaxNumber, "");
  // The line form shown above: 150 bytes, and its sha256sum.
  EXPECT_EQ(checked.bytes, 150u);
  EXPECT_EQ(checked.fingerprint, "1A732060C718DB39C2A6F11411AEBA30F41FB66F89B14B92D9E1BB6C67C4366A");
  EXPECT_EQ(checked.gzippedBytes,
            codec::gzipCompress(requests::readBatchInvoice("a.xml", requests::InvoiceOperation::Modify).text).size());
}

TEST(BatchInvoice, AFileChangedSinceItsCheckIsNotReadForSending) {
  const std::string invoice = kInvoice30;
  const struct {
    const char* change;
    std::optional<std::string> now;  // the file's text when its batch is read; none: removed
    bool refused;
  } cases[] = {
      {"untouched", invoice, false},
      {"indented otherwise: the same text as sent", std::string(kInvoice30).replace(invoice.find("  <"), 2, "\t\t"),
       false},
      {"another number", std::string(kInvoice30).replace(invoice.find("A-1"), 3, "A-2"), true},
      {"no longer well-formed", invoice.substr(0, invoice.find("</InvoiceData>")), true},
      {"removed", std::nullopt, true},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    writeFile("a.xml", invoice);
    codec::GzipCompressor compressor;
    const requests::CheckedInvoice checked =
        requests::checkBatchInvoice("a.xml", requests::InvoiceOperation::Create, compressor);
    if (c.now) {
      writeFile("a.xml", *c.now);
    } else {
      std::filesystem::remove("a.xml");
    }
    try {
      const requests::BatchInvoice read = requests::rereadBatchInvoice(checked);
      EXPECT_FALSE(c.refused) << c.change;
      EXPECT_EQ(read.text, requests::readBatchInvoice("a.xml", requests::InvoiceOperation::Create).text) << c.change;
    } catch (const requests::ChangedInvoice& changed) {
      EXPECT_TRUE(c.refused) << c.change;
      EXPECT_STREQ(changed.what(), "a.xml changed after it was checked") << c.change;
    }
  }
}

}  // namespace
