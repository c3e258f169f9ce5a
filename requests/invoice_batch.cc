/*
 * Splits checked invoices into batches, decides from their sizes whether a batch goes compressed,
 * and writes its invoiceOperations element. For each batch, layoutOf gives the compression and
 * size that openBatchElement takes; the invoices are then appended in order, and closeBatchElement
 * ends the text. Both ways of appending end in appendIndex, which also records the operation and
 * hash that signedOperations later hands to the signature. The sizes hold only while
 * operationsElementSize counts exactly the markup that the writing functions produce.
 */
#include "requests/invoice_batch.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "codec/base64.h"
#include "codec/digest_hex.h"
#include "requests/service_interface.h"
#include "state/run_refusal.h"

namespace requests {
namespace {

std::string megabytes(std::size_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / (1024.0 * 1024.0));
  return text;
}

constexpr std::string_view kHashStart = "<electronicInvoiceHash cryptoType=\"SHA3-512\">";
constexpr std::string_view kHashEnd = "</electronicInvoiceHash>";
// SHA3-512 gives 512 bits, at four bits a hex digit.
constexpr std::size_t kHashDigits = 128;

// The size of the operations element that the element's functions write,
// counted from the sizes the check kept.
std::size_t operationsElementSize(std::span<const CheckedInvoice> invoices, Compression compression,
                                  ElectronicHash electronicHash) {
  // The 4 or 5 is the length of "true" or "false". One uncompressed CREATE invoice of 3 bytes
  // without a hash makes 210: 78 for the outer tags and 5 for "false", then 116 for its own tags,
  // 1 for the index, 6 for CREATE and 4 for the Base64 text.
  std::size_t size = std::string_view("<invoiceOperations><compressedContent></compressedContent></invoiceOperations>").size() +
                     (compression == Compression::Gzip ? 4 : 5);
  for (std::size_t i = 0; i < invoices.size(); ++i) {
    const std::size_t data = compression == Compression::Gzip ? invoices[i].gzippedBytes : invoices[i].bytes;
    size += std::string_view("<invoiceOperation><index></index><invoiceOperation></invoiceOperation>"
                             "<invoiceData></invoiceData></invoiceOperation>")
                .size() +
            std::to_string(i + 1).size() + std::string_view(operationName(invoices[i].operation)).size() +
            codec::base64Length(data);
    if (electronicHash == ElectronicHash::Include) size += kHashStart.size() + kHashDigits + kHashEnd.size();
  }
  return size;
}

}  // namespace

// 250 invoices give batches of 100, 100 and 50, and none give no batch. The spans only view the
// caller's invoices, which must outlive them and stay in place.
std::vector<std::span<const CheckedInvoice>> splitIntoBatches(std::span<const CheckedInvoice> invoices) {
  std::vector<std::span<const CheckedInvoice>> batches;
  for (std::size_t start = 0; start < invoices.size(); start += kMaxBatchInvoices) {
    batches.push_back(invoices.subspan(start, std::min(kMaxBatchInvoices, invoices.size() - start)));
  }
  return batches;
}

BatchLayout layoutOf(std::span<const CheckedInvoice> invoices, std::size_t envelopeBytes, ElectronicHash electronicHash) {
  // Told from the sizes alone, so that each invoice is encoded once, in
  // the form it is sent, and a batch that cannot go is refused before the
  // first one is sent.
  const std::size_t plainBytes = operationsElementSize(invoices, Compression::None, electronicHash);
  // The limit itself still fits. Uncompressed is taken whenever it fits, even where gzip would be
  // smaller.
  if (envelopeBytes + plainBytes <= kMaxRequestBytes) return {Compression::None, plainBytes};
  const std::size_t gzippedBytes = operationsElementSize(invoices, Compression::Gzip, electronicHash);
  if (envelopeBytes + gzippedBytes <= kMaxRequestBytes) return {Compression::Gzip, gzippedBytes};
  // Names the first and last file, so the batch must not be empty here.
  throw RunRefusal("the request with " + invoices.front().file + " to " + invoices.back().file + " would be " +
                   megabytes(envelopeBytes + plainBytes) + ", " + megabytes(envelopeBytes + gzippedBytes) +
                   " compressed, over the service's limit of " + megabytes(kMaxRequestBytes) +
                   " for a request: send fewer files at a time; nothing was sent");
}

BatchElement openBatchElement(Compression compression, ElectronicHash electronicHash, std::size_t reserveBytes) {
  BatchElement element{compression, electronicHash, {}, {}, {}};
  // With the size from layoutOf, the text can grow to its end without being reallocated and
  // copied.
  element.text.reserve(reserveBytes);
  element.text.append("<invoiceOperations><compressedContent>")
      .append(compression == Compression::Gzip ? "true" : "false")
      .append("</compressedContent>");
  return element;
}

namespace {

// The next index, its invoiceData the Base64 of `data`: the text as sent,
// or its gzip in a compressed batch.
void appendIndex(BatchElement& element, InvoiceOperation invoiceOperation, std::string_view data) {
  const std::string_view operation = operationName(invoiceOperation);
  // Pushed before the index is written, so that size() is already the index counted from 1.
  element.operations.push_back(invoiceOperation);
  element.text.append("<invoiceOperation><index>")
      .append(std::to_string(element.operations.size()))
      .append("</index><invoiceOperation>")
      .append(operation)
      .append("</invoiceOperation><invoiceData>");
  // An offset, not a pointer, because the append below may move the text.
  const std::size_t dataAt = element.text.size();
  // Base64 needs no escaping.
  element.text.append(codec::encodeBase64(data));
  // A view into element.text, valid only until the next append; both hashes are therefore taken
  // before the closing tag is added.
  const std::string_view encoded(element.text.data() + dataAt, element.text.size() - dataAt);
  element.operationHashes.push_back(codec::sha3_512UpperHex(std::vector<std::string_view>{operation, encoded}));
  // The hash of the invoice data as the service holds it.
  const std::string electronicHash =
      element.electronicHash == ElectronicHash::Include ? codec::sha3_512UpperHex(encoded) : std::string();
  element.text.append("</invoiceData>");
  if (!electronicHash.empty()) element.text.append(kHashStart).append(electronicHash).append(kHashEnd);
  element.text.append("</invoiceOperation>");
}

}  // namespace

void appendBatchInvoice(BatchElement& element, const BatchInvoice& invoice, codec::GzipCompressor& compressor) {
  if (element.compression == Compression::Gzip) {
    appendIndex(element, invoice.operation, compressor.compress(invoice.text));
  } else {
    appendIndex(element, invoice.operation, invoice.text);
  }
}

void appendCheckedInvoice(BatchElement& element, const CheckedInvoice& invoice, codec::GzipCompressor& compressor) {
  // An invoice without a kept gzip goes straight to the second reading, without hashing its file
  // first. A file whose bytes changed is still sent if it serialises to the same text. When
  // rereadBatchInvoice throws, nothing of this invoice has been appended yet.
  if (invoice.gzipped.empty() || !unchangedSinceCheck(invoice)) {
    appendBatchInvoice(element, rereadBatchInvoice(invoice), compressor);
    return;
  }
  if (element.compression == Compression::Gzip) {
    appendIndex(element, invoice.operation, invoice.gzipped);
    return;
  }
  const std::optional<std::string> text = codec::gzipDecompress(invoice.gzipped, invoice.bytes);
  // The gzip was made from the checked text, so a mismatch is an error in the program, not in the
  // file, and is not reported as a RunRefusal.
  if (!text || text->size() != invoice.bytes) throw std::logic_error("a kept invoice does not inflate to its text");
  appendIndex(element, invoice.operation, *text);
}

void closeBatchElement(BatchElement& element) { element.text.append("</invoiceOperations>"); }

std::vector<codec::SignedOperation> signedOperations(const BatchElement& element) {
  std::vector<codec::SignedOperation> operations;
  operations.reserve(element.operations.size());
  for (std::size_t i = 0; i < element.operations.size(); ++i) {
    // Pairs the two lists by position, which works because appendIndex adds one entry to each. The
    // middle field stays empty, as the hash was already made when the invoice was appended.
    operations.push_back({operationName(element.operations[i]), {}, element.operationHashes[i]});
  }
  return operations;
}

}  // namespace requests
