#include "requests/invoice_batch.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string_view>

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
  std::optional<codec::GzipCompressor> compressor;
  if (batch.compression == Compression::Gzip) compressor.emplace();
  for (const BatchInvoice& invoice : batch.invoices) {
    batch.invoiceData.push_back(
        codec::encodeBase64(compressor ? compressor->compress(invoice.text) : invoice.text));
    // The hash of the invoice data as the service holds it.
    if (electronicHash == ElectronicHash::Include) {
      batch.electronicHash.push_back(codec::sha3_512UpperHex(batch.invoiceData.back()));
    }
  }
}

constexpr std::string_view kHashStart = "<electronicInvoiceHash cryptoType=\"SHA3-512\">";
constexpr std::string_view kHashEnd = "</electronicInvoiceHash>";
constexpr std::size_t kHashDigits = 128;

// The size of the operations element, its invoices' Base64 texts being
// `dataBytes` long: what operationsElement writes, counted.
std::size_t operationsElementSize(std::span<const BatchInvoice> invoices, Compression compression,
                                  ElectronicHash electronicHash, const std::vector<std::size_t>& dataBytes) {
  std::size_t size = std::string_view("<invoiceOperations><compressedContent></compressedContent></invoiceOperations>").size() +
                     (compression == Compression::Gzip ? 4 : 5);
  for (std::size_t i = 0; i < invoices.size(); ++i) {
    size += std::string_view("<invoiceOperation><index></index><invoiceOperation></invoiceOperation>"
                             "<invoiceData></invoiceData></invoiceOperation>")
                .size() +
            std::to_string(i + 1).size() + std::string_view(operationName(invoices[i].operation)).size() + dataBytes[i];
    if (electronicHash == ElectronicHash::Include) size += kHashStart.size() + kHashDigits + kHashEnd.size();
  }
  return size;
}

std::string operationsElement(const PreparedBatch& batch) {
  std::vector<std::size_t> dataBytes;
  for (const std::string& data : batch.invoiceData) dataBytes.push_back(data.size());
  std::string element;
  element.reserve(operationsElementSize(batch.invoices, batch.compression,
                                        batch.electronicHash.empty() ? ElectronicHash::Omit : ElectronicHash::Include,
                                        dataBytes));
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
      element.append(kHashStart).append(batch.electronicHash[i]).append(kHashEnd);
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
  // Whether the request fits uncompressed is told from the lengths alone,
  // so that the invoices are encoded once, in the form they are sent.
  std::vector<std::size_t> plainData;
  for (const BatchInvoice& invoice : invoices) plainData.push_back(codec::base64Length(invoice.text.size()));
  const std::size_t plainBytes =
      envelopeBytes + operationsElementSize(invoices, Compression::None, electronicHash, plainData);
  batch.compression = plainBytes <= kMaxRequestBytes ? Compression::None : Compression::Gzip;
  encodeInvoices(batch, electronicHash);
  batch.operationsElement = operationsElement(batch);
  if (batch.compression == Compression::None) return batch;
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
