/*
 * Turns the XML answer of a status query into plain structs, and reads the invoice number out of
 * an invoice. An answer goes from text to parsed tree to root element, and each processingResult
 * below the root becomes one ProcessingResult with its messages. An original request goes through
 * Base64, gzip where flagged, and then the same parser. Elements are matched by namespace and
 * name, so the prefixes an answer uses don't matter. Text that doesn't parse comes back as a
 * status that is not ok, or as no number.
 */
#include "requests/processing_results.h"

#include <cstdlib>

#include "codec/base64.h"
#include "codec/gzip.h"
#include "requests/service_interface.h"
#include "requests/xml_document.h"
#include "requests/xml_elements.h"

namespace requests {
namespace {

constexpr const char* kApi = "http://schemas.nav.gov.hu/OSA/3.0/api";
constexpr const char* kCommon = "http://schemas.nav.gov.hu/NTCA/1.0/common";
constexpr const char* kData = "http://schemas.nav.gov.hu/OSA/3.0/data";

// Turns a parse exception into null, so that callers have one case to test for both empty and
// malformed text.
XmlDoc parsedOrNull(std::string_view text, const char* name) {
  if (text.empty()) return nullptr;
  try {
    return parseXml(text, name);
  } catch (const std::exception&) {
    return nullptr;
  }
}

// The list element itself is looked up in the API namespace for both kinds of message; only its
// children are looked up in `ns`.
void appendMessages(std::vector<ValidationMessage>& out, const xmlNode* item, const char* ns, const char* list,
                    const char* resultName, const char* codeName) {
  for (const xmlNode* m : childElements(item, kApi, list)) {
    ValidationMessage message{textOf(childElement(m, ns, resultName)), textOf(childElement(m, ns, codeName)),
                              textOf(childElement(m, ns, "message")), {}};
    // Without a pointer element the message keeps the empty MessagePointer it was built with.
    if (const xmlNode* pointer = childElement(m, ns, "pointer")) {
      message.pointer = {textOf(childElement(pointer, ns, "tag")), textOf(childElement(pointer, ns, "value")),
                         textOf(childElement(pointer, ns, "line")),
                         textOf(childElement(pointer, ns, "originalInvoiceNumber"))};
    }
    out.push_back(std::move(message));
  }
}

ProcessingResult processingResultOf(const xmlNode* item) {
  ProcessingResult result;
  // strtol doesn't throw: text that starts with no number gives 0, the same as the field's
  // default.
  result.index = std::strtol(textOf(childElement(item, kApi, "index")).c_str(), nullptr, 10);
  result.invoiceStatus = textOf(childElement(item, kApi, "invoiceStatus"));
  // Technical messages are of the common types, business ones of the API's.
  appendMessages(result.messages, item, kCommon, "technicalValidationMessages", "validationResultCode",
                 "validationErrorCode");
  appendMessages(result.messages, item, kApi, "businessValidationMessages", "validationResultCode",
                 "validationErrorCode");
  const std::string compressed = textOf(childElement(item, kApi, "compressedContentIndicator"));
  // An XML Schema boolean may be written as "true" or "1"; any other text counts as not
  // compressed.
  result.compressed = compressed == "true" || compressed == "1";
  result.originalRequest = textOf(childElement(item, kApi, "originalRequest"));
  return result;
}

}  // namespace

TransactionStatus transactionStatusOf(std::string_view answer) {
  const XmlDoc doc = parsedOrNull(answer, "the status answer");
  // The tree lives until this call returns, and the status holds only its own strings, so nothing
  // in it points into the freed document.
  return transactionStatusOf(doc ? xmlDocGetRootElement(doc.get()) : nullptr);
}

TransactionStatus transactionStatusOf(const xmlNode* root) {
  TransactionStatus status;
  if (root == nullptr || !isElement(root, kApi, "QueryTransactionStatusResponse")) return status;
  const xmlNode* result = childElement(root, kCommon, "result");
  status.ok = textOf(childElement(result, kCommon, "funcCode")) == "OK";
  // Leaves the results empty as well, so a refused query never passes for a processed transaction.
  if (!status.ok) return status;
  const xmlNode* results = childElement(root, kApi, "processingResults");
  for (const xmlNode* item : childElements(results, kApi, "processingResult")) {
    status.results.push_back(processingResultOf(item));
  }
  status.annulmentVerificationStatus =
      textOf(childElement(childElement(results, kApi, "annulmentData"), kApi, "annulmentVerificationStatus"));
  return status;
}

bool allProcessed(const TransactionStatus& status) {
  // The loop below would find nothing unfinished in an empty list and return true, so that case is
  // refused first. DONE with ABORTED gives true, DONE with SAVED false.
  if (!status.ok || status.results.empty()) return false;
  for (const ProcessingResult& result : status.results) {
    if (result.invoiceStatus != "DONE" && result.invoiceStatus != "ABORTED") return false;
  }
  return true;
}

std::optional<std::string> invoiceNumberOfOriginal(std::string_view originalBase64, bool compressed) {
  // Checked before decoding, so that text in another form is refused instead of being decoded to
  // something else.
  if (!codec::isCanonicalBase64(originalBase64)) return std::nullopt;
  std::string invoice = codec::decodeBase64(originalBase64);
  if (compressed) {
    // The service takes no invoice larger than this uncompressed.
    std::optional<std::string> plain = codec::gzipDecompress(invoice, kMaxInvoiceBytes);
    if (!plain) return std::nullopt;
    invoice = std::move(*plain);
  }
  return invoiceNumberOf(invoice);
}

std::optional<std::string> invoiceNumberOf(std::string_view invoice) {
  const XmlDoc doc = parsedOrNull(invoice, "an invoice");
  if (!doc) return std::nullopt;
  const xmlNode* root = xmlDocGetRootElement(doc.get());
  // An InvoiceData element of another namespace is refused too, since its invoiceNumber would not
  // be found under kData.
  if (root == nullptr || !isElement(root, kData, "InvoiceData")) return std::nullopt;
  const xmlNode* number = childElement(root, kData, "invoiceNumber");
  if (number == nullptr) return std::nullopt;
  return textOf(number);
}

}  // namespace requests
