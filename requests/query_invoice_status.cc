/*
 * Sends status queries for the state's transaction and repeats them until its invoices are
 * finished or the time budget is used up. The wait starts from the answer already recorded in the
 * state, so a first query has to come before it. Each query replaces that answer, and the loop
 * condition reads it again.
 */
#include "requests/query_invoice_status.h"

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "platform/stop_signals.h"
#include "requests/request_clock.h"
#include "requests/request_template.h"
#include "requests/service_interface.h"

namespace requests {
namespace {

// False for an empty list, which is what ends the wait on an answer that names no invoice.
bool stillProcessing(const std::vector<std::string>& statuses) {
  return std::any_of(statuses.begin(), statuses.end(),
                     [](const std::string& status) { return status != "DONE" && status != "ABORTED"; });
}

constexpr std::chrono::seconds kFirstPause{1};
constexpr std::chrono::seconds kLongestPause{30};

// A stop asked for by a signal ends the pause early.
void sleepUnlessStopped(std::chrono::seconds pause) {
  const auto end = std::chrono::steady_clock::now() + pause;
  // Sleeps in steps of 100 ms, so a stop is noticed within about a tenth of a second instead of
  // after a pause of up to 30 s.
  while (!platform::stopRequested() && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

}  // namespace

transport::PostOutcome QueryInvoiceStatus(RunState& state, const Poster& post, TimeLimit timeLimit) {
  const Instant now = utcNow();
  state.requestId = newRequestId(state.serviceInterface);
  state.timestamp = timestampText(now);
  // Uses the same instant as the timestamp, and comes after the request ID is renewed because it
  // is computed from the state.
  state.requestSignature = requestSignature(state, now);

  const std::string path = templatePath(state.serviceInterface, transport::Endpoint::QueryInvoiceStatus);
  std::string request = fillCommonPlaceholders(loadXmlText(path), state);
  request = fillPlaceholder(request, "%TRANSACTIONID%", state.transactionId);
  request = fillPlaceholder(request, "%RETURNORIGINAL%", "false");
  transport::PostOutcome outcome;
  state.queryStatusResponse =
      callService(state, post, transport::Endpoint::QueryInvoiceStatus, request, &outcome, timeLimit);
  return outcome;
}

void awaitProcessedStatus(RunState& state, const Poster& post, const WaitClock& clock) {
  const SteadyNow now = clock.now ? clock.now : SteadyNow(std::chrono::steady_clock::now);
  const Sleep sleep = clock.sleep ? clock.sleep : Sleep(sleepUnlessStopped);
  // A negative setting counts as 0, which leaves no room for even the first pause.
  const auto deadline = now() + std::chrono::seconds{std::max(0L, state.statusWaitSeconds)};
  // The service asks its clients not to poll in a tight loop.
  for (std::chrono::seconds pause = kFirstPause;
       stillProcessing(invoiceStatusesOf(state.serviceInterface, state.queryStatusResponse));
       pause = std::min(pause * 2, kLongestPause)) {
    // With a budget of 10 s and instant answers, the pauses of 1, 2 and 4 s end at 7 s; the next,
    // 8 s, would end at 15 s, so the wait returns without taking it.
    if (platform::stopRequested() || now() + pause > deadline) return;
    sleep(pause);
    if (platform::stopRequested()) return;
    // Rounded up to whole seconds: 6.2 s left gives a limit of 7 s, while 2.3 s gives 3 and is
    // then raised to 5.
    const auto remaining = std::chrono::ceil<std::chrono::seconds>(deadline - now());
    // The query overwrites the recorded answer even when its transfer fails, hence the copy.
    const std::string previous = state.queryStatusResponse;
    if (QueryInvoiceStatus(state, post, std::max(remaining, kShortestStatusQuery)).code != 0) {
      state.queryStatusResponse = previous;  // a status that was known beats none
      return;
    }
  }
}

}  // namespace requests
