#include "requests/query_invoice_status.h"

#include <algorithm>
#include <string>
#include <vector>

#include "requests/request_clock.h"
#include "requests/request_template.h"
#include "requests/service_interface.h"

namespace requests {
namespace {

bool stillProcessing(const std::vector<std::string>& statuses) {
  return std::any_of(statuses.begin(), statuses.end(),
                     [](const std::string& status) { return status != "DONE" && status != "ABORTED"; });
}

constexpr std::chrono::seconds kFirstPause{1};
constexpr std::chrono::seconds kLongestPause{30};

}  // namespace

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

void awaitProcessedStatus(RunState& state, const Poster& post, const Sleep& sleep) {
  const std::chrono::seconds budget{std::max(0L, state.statusWaitSeconds)};
  std::chrono::seconds waited{0};
  // The service asks its clients not to poll in a tight loop.
  for (std::chrono::seconds pause = kFirstPause;
       waited + pause <= budget && stillProcessing(invoiceStatusesOf(state.serviceInterface, state.queryStatusResponse));
       pause = std::min(pause * 2, kLongestPause)) {
    sleep(pause);
    waited += pause;
    QueryInvoiceStatus(state, post);
  }
}

}  // namespace requests
