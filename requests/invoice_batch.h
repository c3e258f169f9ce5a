#pragma once
// The invoices of a submission grouped into the service's batches, and one
// batch as its request carries it: the invoiceOperations element, made one
// invoice at a time, and the operations its signature covers.
#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "codec/gzip.h"
#include "codec/request_signature.h"
#include "requests/batch_invoice.h"

namespace requests {

// The service takes at most this many invoices in one manageInvoice.
inline constexpr std::size_t kMaxBatchInvoices = 100;

// The invoices in consecutive batches of at most kMaxBatchInvoices, in the
// order given.
std::vector<std::span<const CheckedInvoice>> splitIntoBatches(std::span<const CheckedInvoice> invoices);

enum class Compression { None, Gzip };
enum class ElectronicHash { Omit, Include };

// How a batch goes, told from the sizes its invoices' check kept, before
// any of them is read again: uncompressed when the whole request, its
// other elements taking `envelopeBytes`, fits the service's body limit,
// else with every invoice gzipped (the service takes one flag for the
// request).
struct BatchLayout {
  Compression compression = Compression::None;
  std::size_t operationsBytes = 0;  // the size of the invoiceOperations element
};

// Throws RunRefusal, naming the batch's first and last file, when even
// compressed it would not fit.
BatchLayout layoutOf(std::span<const CheckedInvoice> invoices, std::size_t envelopeBytes, ElectronicHash electronicHash);

// One batch's invoiceOperations element as it is made: each invoice is
// appended as it is read, its text dropped once encoded.
struct BatchElement {
  Compression compression = Compression::None;
  ElectronicHash electronicHash = ElectronicHash::Omit;
  std::string text;  // <invoiceOperations>..., closed by closeBatchElement
  // What the request signature takes of each index: the SHA3-512 of its
  // operation and Base64 text, in upper-case hex.
  std::vector<std::string> operationHashes;
  std::vector<InvoiceOperation> operations;
};

// An empty element of the layout; `reserveBytes` its size when complete.
BatchElement openBatchElement(Compression compression, ElectronicHash electronicHash, std::size_t reserveBytes);

// Appends the invoice as the next index: its Base64 text (gzipped first
// when the batch is compressed, with the compressor given) and, where
// asked, its electronic hash.
void appendBatchInvoice(BatchElement& element, const BatchInvoice& invoice, codec::GzipCompressor& compressor);

// The same for a checked invoice in its batch's turn: from the gzipped
// text its check kept, when the file is still the bytes it read (inflated
// for an uncompressed batch); otherwise read again (rereadBatchInvoice,
// which throws ChangedInvoice for a file whose text as sent changed).
void appendCheckedInvoice(BatchElement& element, const CheckedInvoice& invoice, codec::GzipCompressor& compressor);

void closeBatchElement(BatchElement& element);

// The operations the request signature covers, in index order.
std::vector<codec::SignedOperation> signedOperations(const BatchElement& element);

}  // namespace requests
