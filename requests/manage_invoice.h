#pragma once
#include <exception>
#include <string>

#include "requests/service_call.h"
#include "state/run_state.h"

namespace requests {

inline constexpr const char* kInvoicePath = "templates/1.xml";

// The submission as far as it can be made before anything is sent: its
// template, and the invoice serialised, compressed where the template asks
// for it, and Base64-encoded into the state's invoiceBase64.
struct PreparedSubmission {
  std::string request;         // the template's text, not yet filled
  bool compressed = false;
  std::exception_ptr failure;  // a template or invoice refused; raised at the submission step
};

// Prepares the submission of the invoice file, so that one the service
// would refuse for its size is refused before anything is sent: throws
// RunRefusal for an invoice over the service's limit, or a submission that
// would be over its body limit (saying so when compression would fit it).
// A missing or malformed template or invoice is kept for ManageInvoice to
// raise, in its step.
PreparedSubmission prepareSubmission(RunState& state, const std::string& invoicePath);

// Reports the prepared invoice: sends it signed as the interface signs a
// submission, with the exchange token; records the answer and the
// transaction ID it holds (empty when it holds none). Returns how the
// transfer ended.
transport::PostOutcome ManageInvoice(RunState& state, const Poster& post, const PreparedSubmission& submission);

// prepareSubmission, then ManageInvoice.
transport::PostOutcome ManageInvoice(RunState& state, const Poster& post, const std::string& invoicePath);

}  // namespace requests
