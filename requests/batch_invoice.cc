#include "requests/batch_invoice.h"

#include <libxml/xmlreader.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

#include "codec/digest_hex.h"
#include "codec/running_digest.h"
#include "platform/local_file.h"
#include "requests/line_form.h"
#include "requests/invoice_identity.h"
#include "requests/request_template.h"
#include "requests/service_interface.h"
#include "state/run_refusal.h"

namespace requests {
namespace {

constexpr const char* kDataNamespace30 = "http://schemas.nav.gov.hu/OSA/3.0/data";

struct ReaderDeleter {
  void operator()(xmlTextReader* reader) const { xmlFreeTextReader(reader); }
};
using XmlReader = std::unique_ptr<xmlTextReader, ReaderDeleter>;

std::string megabytes(std::size_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / (1024.0 * 1024.0));
  return text;
}

// The one place where a batch reads an invoice: what it sends is the
// invoice as invoice-report serialises it.
std::string invoiceAsSent(const std::string& file) { return loadXmlText(file); }

// Whether the text's root element is InvoiceData of the 3.0 data namespace.
bool isInvoiceData30(const std::string& text) {
  // Only the root element is read: the rest of the document is not parsed
  // again.
  XmlReader reader(xmlReaderForMemory(text.data(), static_cast<int>(text.size()), "invoice", nullptr, XML_PARSE_NONET));
  if (!reader) return false;
  while (xmlTextReaderRead(reader.get()) == 1) {
    if (xmlTextReaderNodeType(reader.get()) != XML_READER_TYPE_ELEMENT) continue;
    const xmlChar* uri = xmlTextReaderConstNamespaceUri(reader.get());
    const xmlChar* name = xmlTextReaderConstLocalName(reader.get());
    return uri != nullptr && name != nullptr && std::string_view(reinterpret_cast<const char*>(uri)) == kDataNamespace30 &&
           std::string_view(reinterpret_cast<const char*>(name)) == "InvoiceData";
  }
  return false;
}


// The same, with the SHA-256 of the file's bytes as they were read for it.
std::string invoiceAsSent(const std::string& file, std::string& fileFingerprint) {
  std::string text;
  std::error_code unknown;
  const std::uintmax_t size = std::filesystem::file_size(file, unknown);
  if (!unknown && size <= platform::kMaxInputBytes) text.reserve(static_cast<std::size_t>(size) + 4096);
  codec::RunningDigest digest(codec::DigestKind::Sha256UpperHex);
  streamLineForm(
      file, [&text](std::string_view piece) { text.append(piece); },
      [&digest](std::string_view bytes) { digest.update(bytes); });
  fileFingerprint = digest.finish();
  return text;
}

void refuseUnsendable(const std::string& file, const std::string& text) {
  if (text.size() > kMaxInvoiceBytes) {
    throw RunRefusal(file + ": the invoice is " + megabytes(text.size()) + ", over the service's limit of " +
                     megabytes(kMaxInvoiceBytes) + " for an invoice; nothing was sent");
  }
  if (!isInvoiceData30(text)) {
    throw RunRefusal(file + ": not an invoice of interface 3.0 (its root element must be InvoiceData of " +
                     kDataNamespace30 + "); nothing was sent");
  }
}

}  // namespace

const char* operationName(InvoiceOperation operation) {
  switch (operation) {
    case InvoiceOperation::Create: return "CREATE";
    case InvoiceOperation::Modify: return "MODIFY";
    case InvoiceOperation::Storno: return "STORNO";
  }
  return "CREATE";
}

BatchInvoice readBatchInvoice(const std::string& file, InvoiceOperation operation) {
  BatchInvoice invoice{file, operation, invoiceAsSent(file)};
  refuseUnsendable(file, invoice.text);
  return invoice;
}

CheckedInvoice checkBatchInvoice(const std::string& file, InvoiceOperation operation,
                                 codec::GzipCompressor& compressor, CheckRoom& room) {
  std::string fileFingerprint;
  const BatchInvoice invoice{file, operation, invoiceAsSent(file, fileFingerprint)};
  refuseUnsendable(file, invoice.text);
  InvoiceIdentity identity = invoiceIdentityOf(invoice.text);
  // Whether a batch goes compressed, and whether it then fits, is told
  // from these sizes before anything is sent. The gzipped size is counted
  // here, from the text in hand, rather than by reading the file once more
  // for a batch that turns out to need it: level 1 costs less than reading
  // and serialising the file, and it is the size the batch will carry,
  // since a changed file is never sent.
  std::string gzipped = compressor.compress(invoice.text);
  const std::size_t gzippedBytes = gzipped.size();
  if (gzippedBytes <= room.gzipBytes) {
    // The compressor's output grows in blocks of 64 KiB: kept at its own
    // size, a thousand small invoices take their bytes, not a block each.
    gzipped.shrink_to_fit();
    room.gzipBytes -= gzippedBytes;
  } else {
    room.gzipBytes = 0;  // the files after it are read again too, in their turn
    gzipped.clear();
    gzipped.shrink_to_fit();
  }
  return {file,
          operation,
          std::move(identity.number),
          std::move(identity.supplierTaxNumber),
          invoice.text.size(),
          gzippedBytes,
          codec::sha256UpperHex(invoice.text),
          std::move(fileFingerprint),
          std::move(gzipped)};
}

bool unchangedSinceCheck(const CheckedInvoice& checked) {
  std::optional<platform::LocalFile> file = platform::openLocalFile(checked.file);
  if (!file) return false;
  codec::RunningDigest digest(codec::DigestKind::Sha256UpperHex);
  std::vector<char> buffer(64 * 1024);
  try {
    for (std::size_t read = file->read(buffer.data(), buffer.size()); read > 0;
         read = file->read(buffer.data(), buffer.size())) {
      digest.update(std::string_view(buffer.data(), read));
    }
  } catch (const std::exception&) {
    return false;  // unreadable now, or grown past what a file may be
  }
  return digest.finish() == checked.fileFingerprint;
}

BatchInvoice rereadBatchInvoice(const CheckedInvoice& checked) {
  std::string changed = checked.file;
  changed.append(" changed after it was checked");
  try {
    BatchInvoice invoice = readBatchInvoice(checked.file, checked.operation);
    if (codec::sha256UpperHex(invoice.text) == checked.fingerprint) return invoice;
  } catch (const RunRefusal&) {
    // Gone, or no longer an invoice: changed all the same.
  }
  throw ChangedInvoice(changed);
}

}  // namespace requests
