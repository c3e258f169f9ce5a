#pragma once
#include <string>

#include "requests/service_call.h"
#include "state/run_state.h"

namespace requests {

inline constexpr const char* kInvoicePath = "templates/1.xml";

// Reports the invoice file: sends it as Base64 of its serialised text,
// signed as the interface signs a submission, with the exchange token;
// records the answer and the transaction ID it holds (empty when it holds
// none).
void ManageInvoice(RunState& state, const Poster& post, const std::string& invoicePath);

}  // namespace requests
