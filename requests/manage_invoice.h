#pragma once
#include <exception>
#include <string>

#include "requests/service_call.h"
#include "state/run_state.h"

namespace requests {

inline constexpr const char* kInvoicePath = "templates/1.xml";

// The submission as far as it can be made before anything is sent: the
// request body with the invoice's Base64 text in place of the template's
// first %BILL% (compressed where the template asks for it), and the
// template's text around it, not yet filled.
struct PreparedSubmission {
  std::string body;            // head + the invoice's Base64 text + tail
  std::string head;            // the template before its first %BILL%
  std::string tail;            // and after it
  bool placesInvoice = false;  // the template has a %BILL%
  bool compressed = false;
  std::string invoiceDigest;   // 1.1: the CRC-32 checksum; 3.0: the hash of `hashedOperation` and the text
  std::string hashedOperation;
  std::exception_ptr failure;  // a template or invoice refused; raised at the submission step
};

// Prepares the submission of the invoice file, so that one the service
// would refuse for its size is refused before anything is sent: throws
// RunRefusal for an invoice over the service's limit, or a submission that
// would be over its body limit (saying so when compression would fit it).
// A missing or malformed template or invoice is kept for ManageInvoice to
// raise, in its step.
PreparedSubmission prepareSubmission(RunState& state, const std::string& invoicePath);

// Reports the prepared invoice: fills the body's head and tail where they
// lie and sends it signed as the interface signs a submission, with the
// exchange token; records the answer and the transaction ID it holds
// (empty when it holds none). Returns how the transfer ended.
transport::PostOutcome ManageInvoice(RunState& state, const Poster& post, PreparedSubmission& submission);

// prepareSubmission, then ManageInvoice.
transport::PostOutcome ManageInvoice(RunState& state, const Poster& post, const std::string& invoicePath);

}  // namespace requests
