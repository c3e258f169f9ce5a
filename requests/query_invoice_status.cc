#include "requests/query_invoice_status.h"

#include "codec/request_signature.h"
#include "requests/request_clock.h"
#include "requests/request_template.h"

namespace requests {

void QueryInvoiceStatus(RunState& state, const Poster& post) {
  const Instant now = utcNow();
  state.requestId = newRequestId();
  state.timestamp = timestampText(now);
  state.requestSignature =
      codec::computeRequestSignature(state.requestId, signatureTimeText(now), state.signingKey, "");

  std::string request = fillCommonPlaceholders(loadXmlText(kQueryInvoiceStatusTemplate), state);
  request = fillPlaceholder(request, "%TRANSACTIONID%", state.transactionId);
  request = fillPlaceholder(request, "%RETURNORIGINAL%", "false");
  state.queryStatusResponse = callService(state, post, transport::Endpoint::QueryInvoiceStatus, request);
}

}  // namespace requests
