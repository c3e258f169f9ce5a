#include "requests/manage_invoice.h"

#include "codec/base64.h"
#include "codec/invoice_checksum.h"
#include "codec/request_signature.h"
#include "requests/request_clock.h"
#include "requests/request_template.h"
#include "transport/extract_between.h"

namespace requests {

void ManageInvoice(RunState& state, const Poster& post, const std::string& invoicePath) {
  const Instant now = utcNow();
  state.requestId = newRequestId();
  state.timestamp = timestampText(now);
  std::string request = loadXmlText(kManageInvoiceTemplate);
  // What is signed and sent is the re-serialised invoice, not the file's bytes.
  const std::string invoice = loadXmlText(invoicePath);
  state.invoiceBase64 = codec::encodeBase64(invoice);
  const std::string invoiceChecksum = codec::computeInvoiceChecksum(state.invoiceBase64);
  state.requestSignature =
      codec::computeRequestSignature(state.requestId, signatureTimeText(now), state.signingKey, invoiceChecksum);

  request = fillCommonPlaceholders(request, state);
  request = fillPlaceholder(request, "%EXCHNAGETOKEN%", state.exchangeToken);
  request = fillPlaceholder(request, "%BILL%", state.invoiceBase64);
  state.manageInvoiceResponse = callService(state, post, transport::Endpoint::ManageInvoice, request);
  state.transactionId = transport::ExtractBetween(state.manageInvoiceResponse, "<transactionId>", "</transactionId>");
}

}  // namespace requests
