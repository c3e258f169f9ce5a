#pragma once
// An invoice as the service gives it back: Base64 text, gzip data inside
// when its compressedContentIndicator is true.
#include <stdexcept>
#include <string>
#include <string_view>

#include "state/run_refusal.h"

namespace service {

enum class Compressed { No, Yes };

// Content that cannot be the invoice; what() says why, as in "the
// service's invoiceData is not Base64".
class CorruptInvoice : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The invoice's bytes, exactly the document the service holds. The text
// must be non-empty canonical Base64 and, when compressed, gzip data that
// uncompresses whole, its CRC and length right, to at most the service's
// invoice size. Throws CorruptInvoice otherwise: nothing less strict can
// tell a download that went wrong from the invoice.
std::string invoiceBytesOf(std::string_view base64, Compressed compressed);

// The refusal of downloadedTwice.
RunRefusal refusedDownload(const std::string& what, const CorruptInvoice& corrupt);

// Runs `download` (which asks the service and decodes what it gives), and
// once more when the content was corrupt; a second corrupt content is a
// RunRefusal that names `what` and says that nothing was written.
template <typename Download>
auto downloadedTwice(const std::string& what, const Download& download) -> decltype(download()) {
  try {
    return download();
  } catch (const CorruptInvoice&) {
  }
  try {
    return download();
  } catch (const CorruptInvoice& corrupt) {
    throw refusedDownload(what, corrupt);
  }
}

}  // namespace service
