#pragma once
#include <chrono>
#include <functional>

#include "requests/service_call.h"
#include "state/run_state.h"

namespace requests {

// Asks the service for the processing status of the state's transaction
// (QueryTransactionStatus in interface 3.0) and records the whole answer.
void QueryInvoiceStatus(RunState& state, const Poster& post);

using Sleep = std::function<void(std::chrono::seconds)>;

// While the state's last status answer shows an invoice still RECEIVED,
// PROCESSING (or in any other state but DONE and ABORTED), asks again
// after a pause, each pause twice the one before (1 s, 2 s, 4 s, ... up to
// 30 s), as long as the pauses add up to no more than statusWaitSeconds.
// Stops at once on an error answer, a transfer failure or an answer that
// names no invoice. The last answer is the one recorded.
void awaitProcessedStatus(RunState& state, const Poster& post, const Sleep& sleep);

}  // namespace requests
