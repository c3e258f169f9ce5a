#include "requests/invoice_batch.h"

#include <algorithm>
#include <cstdio>

#include "codec/base64.h"
#include "codec/digest_hex.h"
#include "codec/gzip.h"
#include "requests/service_interface.h"
#include "state/run_refusal.h"

namespace requests {
namespace {

std::string megabytes(std::size_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / (1024.0 * 1024.0));
  return text;
}

void encodeInvoices(PreparedBatch& batch, ElectronicHash electronicHash) {
  batch.invoiceData.clear();
  batch.electronicHash.clear();
  for (const BatchInvoice& invoice : batch.invoices) {
    batch.invoiceData.push_back(codec::encodeBase64(
        batch.compression == Compression::Gzip ? codec::gzipCompress(invoice.text) : invoice.text));
    // The hash of the invoice data as the service holds it.
    if (electronicHash == ElectronicHash::Include) {
      batch.electronicHash.push_back(codec::sha3_512UpperHex(batch.invoiceData.back()));
    }
  }
}

std::string operationsElement(const PreparedBatch& batch) {
  std::size_t size = 128;
  for (std::size_t i = 0; i < batch.invoices.size(); ++i) {
    size += 256 + batch.invoiceData[i].size();
  }
  std::string element;
  element.reserve(size);
  element.append("<invoiceOperations><compressedContent>")
      .append(batch.compression == Compression::Gzip ? "true" : "false")
      .append("</compressedContent>");
  for (std::size_t i = 0; i < batch.invoices.size(); ++i) {
    element.append("<invoiceOperation><index>")
        .append(std::to_string(i + 1))
        .append("</index><invoiceOperation>")
        .append(operationName(batch.invoices[i].operation))
        .append("</invoiceOperation><invoiceData>")
        .append(batch.invoiceData[i])  // Base64 needs no escaping
        .append("</invoiceData>");
    if (!batch.electronicHash.empty()) {
      element.append("<electronicInvoiceHash cryptoType=\"SHA3-512\">")
          .append(batch.electronicHash[i])
          .append("</electronicInvoiceHash>");
    }
    element.append("</invoiceOperation>");
  }
  element.append("</invoiceOperations>");
  return element;
}

}  // namespace

std::vector<std::span<const BatchInvoice>> splitIntoBatches(std::span<const BatchInvoice> invoices) {
  std::vector<std::span<const BatchInvoice>> batches;
  for (std::size_t start = 0; start < invoices.size(); start += kMaxBatchInvoices) {
    batches.push_back(invoices.subspan(start, std::min(kMaxBatchInvoices, invoices.size() - start)));
  }
  return batches;
}

PreparedBatch prepareBatch(std::span<const BatchInvoice> invoices, std::size_t envelopeBytes,
                           ElectronicHash electronicHash) {
  PreparedBatch batch;
  batch.invoices = invoices;
  encodeInvoices(batch, electronicHash);
  batch.operationsElement = operationsElement(batch);
  if (envelopeBytes + batch.operationsElement.size() <= kMaxRequestBytes) return batch;

  const std::size_t plainBytes = envelopeBytes + batch.operationsElement.size();
  batch.compression = Compression::Gzip;
  encodeInvoices(batch, electronicHash);
  batch.operationsElement = operationsElement(batch);
  const std::size_t compressedBytes = envelopeBytes + batch.operationsElement.size();
  if (compressedBytes <= kMaxRequestBytes) return batch;
  throw RunRefusal("the request with " + invoices.front().file + " to " + invoices.back().file + " would be " +
                   megabytes(plainBytes) + ", " + megabytes(compressedBytes) + " compressed, over the service's limit of " +
                   megabytes(kMaxRequestBytes) + " for a request: send fewer files at a time; nothing was sent");
}

std::vector<codec::SignedOperation> signedOperations(const PreparedBatch& batch) {
  std::vector<codec::SignedOperation> operations;
  operations.reserve(batch.invoices.size());
  for (std::size_t i = 0; i < batch.invoices.size(); ++i) {
    operations.push_back({operationName(batch.invoices[i].operation), {batch.invoiceData[i]}});
  }
  return operations;
}

}  // namespace requests
