#pragma once
#include "requests/service_call.h"
#include "state/run_state.h"

namespace requests {

// Asks the service for the processing status of the state's transaction
// (QueryTransactionStatus in interface 3.0) and records the whole answer.
void QueryInvoiceStatus(RunState& state, const Poster& post);

}  // namespace requests
