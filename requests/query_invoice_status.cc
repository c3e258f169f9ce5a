#include "requests/query_invoice_status.h"

#include "requests/request_clock.h"
#include "requests/request_template.h"
#include "requests/service_interface.h"

namespace requests {

void QueryInvoiceStatus(RunState& state, const Poster& post) {
  const Instant now = utcNow();
  state.requestId = newRequestId(state.serviceInterface);
  state.timestamp = timestampText(now);
  state.requestSignature = requestSignature(state, now);

  const std::string path = templatePath(state.serviceInterface, transport::Endpoint::QueryInvoiceStatus);
  std::string request = fillCommonPlaceholders(loadXmlText(path), state);
  request = fillPlaceholder(request, "%TRANSACTIONID%", state.transactionId);
  request = fillPlaceholder(request, "%RETURNORIGINAL%", "false");
  state.queryStatusResponse = callService(state, post, transport::Endpoint::QueryInvoiceStatus, request);
}

}  // namespace requests
