#include "requests/manage_invoice.h"

#include "codec/base64.h"
#include "requests/request_clock.h"
#include "requests/request_template.h"
#include "requests/service_interface.h"
#include "transport/extract_between.h"

namespace requests {

void ManageInvoice(RunState& state, const Poster& post, const std::string& invoicePath) {
  const Instant now = utcNow();
  state.requestId = newRequestId(state.serviceInterface);
  state.timestamp = timestampText(now);
  std::string request = loadXmlText(templatePath(state.serviceInterface, transport::Endpoint::ManageInvoice));
  // What is signed and sent is the re-serialised invoice, not the file's bytes.
  state.invoiceBase64 = codec::encodeBase64(loadXmlText(invoicePath));

  const bool signFilled = signsTheFilledSubmission(state.serviceInterface);
  // Signed after filling, the placeholder stays until the signature is known.
  state.requestSignature = signFilled ? "%REQUESTSIGNATURE%" : submissionSignature(state, now, "");
  request = fillCommonPlaceholders(request, state);
  request = fillPlaceholder(request, "%EXCHNAGETOKEN%", state.exchangeToken);
  if (signFilled) {
    state.requestSignature = submissionSignature(state, now, request);
    request = fillPlaceholder(request, "%REQUESTSIGNATURE%", state.requestSignature);
  }
  // Last, so that the large text is copied once and never searched again;
  // Base64 needs no escaping.
  request = fillPlaceholderVerbatim(request, "%BILL%", state.invoiceBase64);
  state.manageInvoiceResponse = callService(state, post, transport::Endpoint::ManageInvoice, request);
  state.transactionId = transport::ExtractBetween(state.manageInvoiceResponse, "<transactionId>", "</transactionId>");
}

}  // namespace requests
