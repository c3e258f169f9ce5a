#pragma once
#include <chrono>
#include <functional>

#include "requests/service_call.h"
#include "state/run_state.h"

namespace requests {

// Asks the service for the processing status of the state's transaction
// (QueryTransactionStatus in interface 3.0) and records the whole answer;
// `timeLimit` cuts the query's own time limit short. Returns how the
// transfer ended.
transport::PostOutcome QueryInvoiceStatus(RunState& state, const Poster& post, TimeLimit timeLimit = {});

using Sleep = std::function<void(std::chrono::seconds)>;
using SteadyNow = std::function<std::chrono::steady_clock::time_point()>;

// How the wait for the status passes and tells time; the real clock where
// a member is empty.
struct WaitClock {
  Sleep sleep;
  SteadyNow now;
};

// The shortest time limit a status query of the wait gets, however little
// of the wait remains: what a query needs to be answered at all.
inline constexpr std::chrono::seconds kShortestStatusQuery{5};

// While the state's last status answer shows an invoice still RECEIVED,
// PROCESSING (or in any other state but DONE and ABORTED), asks again
// after a pause, each pause twice the one before (1 s, 2 s, 4 s, ... up to
// 30 s). statusWaitSeconds is the budget of the whole wait, the answers'
// own time included: a pause is taken only while the time so far and the
// pause fit into it, and the query after it gets what remains as its time
// limit (at least kShortestStatusQuery). Stops at once on an error answer,
// an answer that names no invoice, or a stop asked for by a signal. A
// query that gets no answer ends the wait and leaves the answer before it
// recorded; otherwise the last answer is the one recorded.
void awaitProcessedStatus(RunState& state, const Poster& post, const WaitClock& clock = {});

}  // namespace requests
