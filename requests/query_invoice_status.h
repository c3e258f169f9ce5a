#pragma once
#include "requests/service_call.h"
#include "state/run_state.h"

namespace requests {

inline constexpr const char* kQueryInvoiceStatusTemplate = "templates/queryInvoiceStatus.xml";

// Asks the service for the processing status of the state's transaction
// and records the whole answer.
void QueryInvoiceStatus(RunState& state, const Poster& post);

}  // namespace requests
