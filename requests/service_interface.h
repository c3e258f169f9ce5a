#pragma once
// Where the service's interfaces 1.1 and 3.0 differ: endpoint paths,
// template names, versions, the request ID's form and the signature rule.
// The run asks here; nothing else knows which interface it speaks.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "requests/request_clock.h"
#include "state/run_state.h"
#include "transport/http_poster.h"

namespace requests {

// "1.1" or "3.0".
const char* interfaceName(ServiceInterface serviceInterface);

// The endpoint's path under the service's base address.
std::string endpointPath(ServiceInterface serviceInterface, transport::Endpoint endpoint);

// The request template of the endpoint, in the working directory.
std::string templatePath(ServiceInterface serviceInterface, transport::Endpoint endpoint);

// The service refuses a request body larger than this, and an invoice
// larger than this before any compression.
inline constexpr std::size_t kMaxRequestBytes = 10u * 1024 * 1024;
inline constexpr std::size_t kMaxInvoiceBytes = 15u * 1024 * 1024;

// The transfer options of a request of `requestBytes` bytes. 1.1: 20 s for
// the token exchange and the submission, 60 s for the status query. 3.0:
// the service takes up to 60 s to process any request, so each may take
// that and 30 s more for connecting; the submission also the time its body
// takes on a slow line (32 KiB/s). Only the token exchange is traced. The
// submission goes on a connection of its own, so that no closed
// kept-alive connection can leave it unsent; the others may reuse one.
transport::RequestOptions requestOptions(ServiceInterface serviceInterface, transport::Endpoint endpoint,
                                         std::size_t requestBytes);

// The values the run takes from the service's answers.
enum class AnswerField { EncodedExchangeToken, TransactionId };

// The value in the answer. 1.1: the text between the plain tags, as found
// (the transaction ID read once as XML text, its entities decoded). 3.0:
// the text of the answer's element of the API namespace, whatever prefix
// the answer gives it. Empty when the answer holds none or more than one
// (3.0), or is not well-formed XML. An answer whose tree would be too
// large for its size (XmlTooComplex) is read as a stream for the value,
// and `tooComplex`, where given, is set.
std::string answerField(ServiceInterface serviceInterface, std::string_view answer, AnswerField field,
                        bool* tooComplex = nullptr);

// The processing status of each invoice in a status answer, in order;
// none when the answer is no OK status answer, or is too complex to read.
std::vector<std::string> invoiceStatusesOf(ServiceInterface serviceInterface, std::string_view answer);

// Whether the submission template asks for the invoice to be sent
// compressed (3.0's <compressedContent>true</compressedContent>).
bool sendsCompressedInvoice(ServiceInterface serviceInterface, const std::string& submissionTemplate);

// Sets the state's request and header versions for its interface, then
// checks that no template of the interface is written for another one: a
// template whose root element lies in another of the service's API
// namespaces ends the run with RunRefusal before anything is sent.
// Missing or malformed templates are left to their steps.
void applyInterface(RunState& state);

// A request ID of the interface's form. 1.1: "D" and the local date and
// time without minutes. 3.0: "D", the local date and time to the
// millisecond, "_" and ten random letters and digits, so that no two
// requests share one even when the clock stands still (the service
// refuses an ID it has seen).
std::string newRequestId(ServiceInterface serviceInterface);

// The signature of a token exchange or status query.
std::string requestSignature(const RunState& state, const Instant& utc);

// Whether the submission's signature covers the filled request (3.0: its
// invoice operations), so that it is computed after the filling.
bool signsTheFilledSubmission(ServiceInterface serviceInterface);

// The invoice as a submission carries it: its Base64 text, and the digest
// that the pass that made the text computed (1.1: its CRC-32 checksum;
// 3.0: the hash of `hashedOperation` and the text), empty when none.
struct SubmittedInvoice {
  std::string_view base64;
  std::string_view digest;
  std::string_view hashedOperation;
};

// The operation whose invoice data in the 3.0 submission template is the
// invoice alone (`%BILL%`), whose hash the invoice's pass can compute as it
// goes; empty for 1.1, or when there is none.
std::string operationHashedWhole(ServiceInterface serviceInterface, const std::string& submissionTemplate);

// The signature of a submission. 1.1: over the CRC-32 checksum of the
// invoice's Base64 text. 3.0: over each invoice operation of the request
// as it will be sent, in index order: `filledRequest` is filled but for
// `%REQUESTSIGNATURE%` and `%BILL%`, which stands for the invoice's Base64
// text (it holds no "%", so filling it last changes nothing else).
std::string submissionSignature(const RunState& state, const Instant& utc, const std::string& filledRequest,
                                const SubmittedInvoice& invoice);

}  // namespace requests
