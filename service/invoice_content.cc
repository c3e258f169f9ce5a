#include "service/invoice_content.h"

#include <optional>
#include <stdexcept>

#include "codec/base64.h"
#include "codec/gzip.h"
#include "requests/service_interface.h"

namespace service {

std::string invoiceBytesOf(std::string_view base64, Compressed compressed) {
  std::string bytes = codec::decodeBase64(base64);
  if (compressed == Compressed::No) return bytes;
  std::optional<std::string> plain = codec::gzipDecompress(bytes, requests::kMaxInvoiceBytes);
  if (!plain) throw std::runtime_error("the service's compressed invoice cannot be uncompressed");
  return std::move(*plain);
}

}  // namespace service
