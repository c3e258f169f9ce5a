/*
 * Undoes the Base64 and, where present, the gzip layer of an invoice, and reports each failed
 * check as CorruptInvoice, the one exception on which downloadedTwice asks again.
 */
#include "service/invoice_content.h"

#include <optional>

#include "codec/base64.h"
#include "codec/gzip.h"
#include "requests/service_interface.h"

namespace service {

std::string invoiceBytesOf(std::string_view base64, Compressed compressed) {
  if (base64.empty()) throw CorruptInvoice("the invoice's content is empty");
  if (!codec::isCanonicalBase64(base64)) throw CorruptInvoice("the invoice's content is not valid Base64");
  std::string bytes = codec::decodeBase64(base64);
  if (compressed == Compressed::No) return bytes;
  // The limit bounds the uncompressed size, so a small body cannot unpack into an unbounded amount
  // of memory.
  std::optional<std::string> plain = codec::gzipDecompress(bytes, requests::kMaxInvoiceBytes);
  if (!plain) {
    throw CorruptInvoice("the invoice's compressed content is not whole gzip data (its CRC or length is wrong, or it is cut) or exceeds the invoice size limit");
  }
  return std::move(*plain);
}

RunRefusal refusedDownload(const std::string& what, const CorruptInvoice& corrupt) {
  return RunRefusal(what + ": " + corrupt.what() + " (asked twice); nothing was written");
}

}  // namespace service
