#pragma once
// The invoices of a submission grouped into the service's batches, and one
// batch as its request carries it: the invoiceOperations element and the
// operations its signature covers.
#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "codec/request_signature.h"
#include "requests/batch_invoice.h"

namespace requests {

// The service takes at most this many invoices in one manageInvoice.
inline constexpr std::size_t kMaxBatchInvoices = 100;

// The invoices in consecutive batches of at most kMaxBatchInvoices, in the
// order given.
std::vector<std::span<const BatchInvoice>> splitIntoBatches(std::span<const BatchInvoice> invoices);

enum class Compression { None, Gzip };
enum class ElectronicHash { Omit, Include };

// One batch ready to be put into its request.
struct PreparedBatch {
  std::span<const BatchInvoice> invoices;  // index i + 1 carries invoices[i]
  Compression compression = Compression::None;
  std::vector<std::string> invoiceData;     // each invoice's Base64 text as sent
  std::vector<std::string> electronicHash;  // empty, or each invoice's hash
  std::string operationsElement;            // <invoiceOperations>...</invoiceOperations>
};

// Prepares the batch for a request whose other elements take
// `envelopeBytes`: uncompressed when the whole request fits the service's
// body limit, else with every invoice gzipped (the service takes one flag
// for the request). Throws RunRefusal, naming the batch's first and last
// file, when even compressed it would not fit.
PreparedBatch prepareBatch(std::span<const BatchInvoice> invoices, std::size_t envelopeBytes,
                           ElectronicHash electronicHash);

// The operations the request signature covers, in index order: each
// operation's name and its Base64 text exactly as sent.
std::vector<codec::SignedOperation> signedOperations(const PreparedBatch& batch);

}  // namespace requests
