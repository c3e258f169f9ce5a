// Every file of a batch is checked before anything is sent; the refusal
// names the file and what is wrong with it. A file read again to be sent
// goes only as it was checked.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "codec/gzip.h"
#include "requests/batch_invoice.h"
#include "requests/invoice_batch.h"
#include "scratch_dir.h"
#include "state/run_refusal.h"

namespace {

// Indented and with bare LF line ends on purpose, so that the file's bytes differ from the text
// that is sent.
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
  // The blanks between elements are gone, and CRLF stands only after the declaration and at the
  // end.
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
  // Wrong both in the root's name, which begins in lower case, and in the namespace's version.
  writeFile("old.xml", "<invoiceData xmlns=\"http://schemas.nav.gov.hu/OSA/1.0/data\"/>");
  // The root's name is right here and only the namespace differs, so a check of the name alone
  // would let it through.
  writeFile("request.xml", "<InvoiceData xmlns=\"http://schemas.nav.gov.hu/OSA/3.0/api\"/>");
  // The prefix is bound to the invoice namespace, so this is the same element as the unprefixed
  // one and is taken.
  writeFile("prefixed.xml", "<d:InvoiceData xmlns:d=\"http://schemas.nav.gov.hu/OSA/3.0/data\"/>");
  writeFile("doctype.xml", "<!DOCTYPE InvoiceData [<!ENTITY e \"x\">]><InvoiceData xmlns=\"http://schemas.nav.gov.hu/OSA/3.0/data\"/>");
  // Over 15 MB as sent, though well-formed.
  std::string large = "<InvoiceData xmlns=\"http://schemas.nav.gov.hu/OSA/3.0/data\">";
  while (large.size() <= 15u * 1024 * 1024) large += "<line>" + std::string(1000, 'x') + "</line>";
  // Each line element adds 1,013 bytes to the 60 of the root's start tag, so the loop stops after
  // 15,527 of them; with the end tag the file has 15,728,925 bytes.
  writeFile("large.xml", large + "</InvoiceData>");
  // Already in the form it is sent in: exactly 15 MiB, 15,728,640 bytes, and
  // one more.
  const std::string head = std::string(kDeclaration) + "<InvoiceData xmlns=\"http://schemas.nav.gov.hu/OSA/3.0/data\"><a>";
  const std::string tail = "</a></InvoiceData>\r\n";
  // The head takes 103 bytes and the tail 20, which leaves 15,728,517 for the filler. Any blank or
  // line end that the conversion altered would shift the size off the limit.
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
  // A file that is taken reaches the check after the call, and a refused one lands in the handler;
  // each place compares with nullptr, so a wrong outcome fails either way.
  for (const auto& c : cases) {
    try {
      requests::readBatchInvoice(c.file, requests::InvoiceOperation::Create);
      EXPECT_EQ(c.fault, nullptr) << c.file << " was taken";
    } catch (const RunRefusal& refusal) {
      const std::string message = refusal.what();
      ASSERT_NE(c.fault, nullptr) << c.file << ": " << message;
      // A search backwards from position 0 can match only at the very start, so the refusal has to
      // begin with the file's name.
      EXPECT_EQ(message.rfind(c.fault, 0), 0u) << message;
      EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    }
  }
}

TEST(BatchInvoice, TheCheckKeepsNoTextButWhatTheBatchNeeds) {
  ScratchDir dir;
  writeFile("a.xml", kInvoice30);
  codec::GzipCompressor compressor;
  // Read separately from the check, to have the sent text to compare with, as the check's result
  // does not hold it uncompressed.
  const std::string asSent = requests::readBatchInvoice("a.xml", requests::InvoiceOperation::Modify).text;
  requests::CheckRoom room;
  const requests::CheckedInvoice checked =
      requests::checkBatchInvoice("a.xml", requests::InvoiceOperation::Modify, compressor, room);
  EXPECT_EQ(checked.file, "a.xml");
  EXPECT_EQ(checked.operation, requests::InvoiceOperation::Modify);
  EXPECT_EQ(checked.number, "A-1");
  // The sample invoice names no supplier, and that gives an empty string rather than a refusal.
  EXPECT_EQ(checked.supplierTaxNumber, "");
  // The line form shown above: 150 bytes, and its sha256sum; the file's
  // own bytes' sha256sum.
  EXPECT_EQ(checked.bytes, 150u);
  // Two digests, because the text as sent and the file's own bytes differ: reindenting the file
  // changes the second and leaves the first.
  EXPECT_EQ(checked.fingerprint, "1A732060C718DB39C2A6F11411AEBA30F41FB66F89B14B92D9E1BB6C67C4366A");
  EXPECT_EQ(checked.fileFingerprint, "F810F58F9071A09CB7EA1E0286C7A3F09CC479C02B5242AA208C9C5EC766F49C");
  EXPECT_EQ(checked.gzippedBytes, codec::gzipCompress(asSent).size());
  // The gzipped text is kept while the submission's room lasts.
  EXPECT_EQ(codec::gzipDecompress(checked.gzipped, 1000), asSent);
  // Keeping a text uses up room by its gzipped size, and the caller's CheckRoom carries what is
  // left to the next check.
  EXPECT_EQ(room.gzipBytes, requests::kKeptGzipBytes - checked.gzippedBytes);
  // One byte too little: the text is dropped but its size is still reported. The room falls to 0
  // instead of staying at the small rest, so a later invoice finds none left.
  room.gzipBytes = checked.gzippedBytes - 1;
  const requests::CheckedInvoice unkept =
      requests::checkBatchInvoice("a.xml", requests::InvoiceOperation::Modify, compressor, room);
  EXPECT_EQ(unkept.gzipped, "");
  EXPECT_EQ(unkept.gzippedBytes, checked.gzippedBytes);
  EXPECT_EQ(room.gzipBytes, 0u);
}

TEST(BatchInvoice, AFileChangedSinceItsCheckIsNotReadForSending) {
  const std::string invoice = kInvoice30;
  // The changed number keeps the file's length, A-1 against A-2, so comparing sizes would miss it.
  // Reindenting is the one change that is not refused, since the text as sent stays the same.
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
  // Each case with the gzipped text kept by the check and without, into a
  // batch compressed and one not: what goes is what a fresh read of the
  // file as it was checked makes.
  for (const auto& c : cases) {
    // A room of 0 makes the check keep no gzipped text, so the later append has to work without
    // it.
    for (const std::size_t room : {requests::kKeptGzipBytes, std::size_t{0}}) {
      for (const auto compression : {requests::Compression::None, requests::Compression::Gzip}) {
        const std::string name = std::string(c.change) + (room == 0 ? ", not kept" : ", kept") +
                                 (compression == requests::Compression::Gzip ? ", compressed" : "");
        // A new directory for each combination, so that no file rewritten or removed by one case
        // reaches the next.
        ScratchDir dir;
        writeFile("a.xml", invoice);
        codec::GzipCompressor compressor;
        requests::CheckRoom checkRoom{room};
        const requests::CheckedInvoice checked =
            requests::checkBatchInvoice("a.xml", requests::InvoiceOperation::Create, compressor, checkRoom);
        // Built before the file is changed, from a fresh read, so it shows what the checked file
        // makes whatever happens to it afterwards.
        requests::BatchElement expected = requests::openBatchElement(compression, requests::ElectronicHash::Omit, 0);
        requests::appendBatchInvoice(expected, requests::readBatchInvoice("a.xml", requests::InvoiceOperation::Create),
                                     compressor);
        if (c.now) {
          writeFile("a.xml", *c.now);
        } else {
          std::filesystem::remove("a.xml");
        }
        // Stricter than the append below: the reindented file counts as changed here, though its
        // invoice can still be sent. The string_view makes this a comparison of the words, not of
        // pointers.
        EXPECT_EQ(requests::unchangedSinceCheck(checked), c.change == std::string_view("untouched")) << name;
        requests::BatchElement element = requests::openBatchElement(compression, requests::ElectronicHash::Omit, 0);
        try {
          requests::appendCheckedInvoice(element, checked, compressor);
          // Reached only when the append did not throw, so a change that should have been refused
          // fails here.
          EXPECT_FALSE(c.refused) << name;
          EXPECT_EQ(element.text, expected.text) << name;
          EXPECT_EQ(element.operationHashes, expected.operationHashes) << name;
        } catch (const requests::ChangedInvoice& changed) {
          EXPECT_TRUE(c.refused) << name;
          // The words are the same for another number, broken XML and a removed file: the error
          // tells that the file changed, not how.
          EXPECT_STREQ(changed.what(), "a.xml changed after it was checked") << name;
        }
      }
    }
  }
}

}  // namespace
