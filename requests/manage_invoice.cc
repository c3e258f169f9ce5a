#include "requests/manage_invoice.h"

#include "codec/base64.h"
#include "requests/invoice_encoding.h"
#include "requests/request_clock.h"
#include "requests/request_template.h"
#include "requests/service_interface.h"
#include "requests/size_text.h"
#include "state/run_refusal.h"

namespace requests {
namespace {

constexpr std::string_view kBill = "%BILL%";

// Room left in the body past the service's limit, for the placeholders
// that filling makes longer: a body that outgrows it is refused anyway.
constexpr std::size_t kFillingRoom = 64 * 1024;

// The request's size once filled, but for the values only ManageInvoice
// knows (the request ID, timestamp, signature and exchange token), for
// which `allowance` bytes are reserved.
std::size_t filledSize(const std::string& request, const RunState& state, std::size_t invoiceBase64Size) {
  constexpr std::size_t kAllowance = 1024;
  const std::string filled = fillPlaceholder(fillCommonPlaceholders(request, state), "%EXCHNAGETOKEN%", "");
  const std::size_t bills = occurrencesOf(filled, kBill);
  return filled.size() - bills * kBill.size() + bills * invoiceBase64Size + kAllowance;
}

InvoiceEncoding encodingOf(const PreparedSubmission& submission, const RunState& state) {
  InvoiceEncoding encoding;
  encoding.compression = submission.compressed ? InvoiceCompression::Gzip : InvoiceCompression::None;
  if (state.serviceInterface == ServiceInterface::V1_1) {
    encoding.digest = codec::DigestKind::Crc32Decimal;
  } else if (!submission.hashedOperation.empty()) {
    encoding.digest = codec::DigestKind::Sha3_512UpperHex;
    encoding.hashedPrefix = submission.hashedOperation;
  }
  encoding.maxInvoiceBytes = kMaxInvoiceBytes;
  encoding.maxBodyBytes = kMaxRequestBytes + kFillingRoom;
  return encoding;
}

void refuseOverLimits(const PreparedSubmission& submission, const std::string& request, const RunState& state,
                      const std::string& invoicePath, const EncodedInvoice& invoice) {
  if (invoice.invoiceBytes > kMaxInvoiceBytes) {
    const auto [size, limit] = sizeAndLimitText(invoice.invoiceBytes, kMaxInvoiceBytes);
    throw RunRefusal(invoicePath + ": the invoice is " + size + ", over the service's limit of " + limit +
                     " for an invoice; nothing was sent");
  }
  const std::size_t size = filledSize(request, state, invoice.base64Bytes);
  if (size <= kMaxRequestBytes && invoice.appended) return;
  const auto [sizeShown, limitShown] = sizeAndLimitText(size, kMaxRequestBytes);
  std::string refusal = invoicePath + ": the submission would be " + sizeShown + ", over the service's limit of " +
                        limitShown + " for a request";
  if (!submission.compressed && state.serviceInterface == ServiceInterface::V3_0) {
    // Counted in a second pass that keeps nothing.
    std::string nothing;
    InvoiceEncoding counting;
    counting.compression = InvoiceCompression::Gzip;
    const std::size_t compressedBase64 = appendEncodedInvoice(invoicePath, counting, nothing).base64Bytes;
    const std::size_t compressedSize = filledSize(request, state, compressedBase64);
    if (compressedSize <= kMaxRequestBytes) {
      refusal += "; compressed it would be " + sizeText(compressedSize) + ": set <compressedContent>true" +
                 "</compressedContent> in " + templatePath(state.serviceInterface, transport::Endpoint::ManageInvoice);
    }
  }
  throw RunRefusal(refusal + "; nothing was sent");
}

// A part of the template filled as the whole request once was: the common
// placeholders, then the exchange token.
std::string filledPart(const std::string& part, const RunState& state) {
  return fillPlaceholder(fillCommonPlaceholders(part, state), "%EXCHNAGETOKEN%", state.exchangeToken);
}

}  // namespace

PreparedSubmission prepareSubmission(RunState& state, const std::string& invoicePath) {
  PreparedSubmission submission;
  std::string request;
  try {
    request = loadXmlText(templatePath(state.serviceInterface, transport::Endpoint::ManageInvoice));
  } catch (const RunRefusal&) {
    submission.failure = std::current_exception();
    return submission;
  }
  submission.compressed = sendsCompressedInvoice(state.serviceInterface, request);
  submission.hashedOperation = operationHashedWhole(state.serviceInterface, request);
  const std::size_t bill = request.find(kBill);
  submission.placesInvoice = bill != std::string::npos;
  submission.head = request.substr(0, bill);
  submission.tail = bill == std::string::npos ? std::string() : request.substr(bill + kBill.size());
  // Untouched reserved memory costs nothing: the body never moves while
  // it grows.
  submission.body.reserve(request.size() + kMaxRequestBytes + kFillingRoom);
  submission.body = submission.head;
  EncodedInvoice invoice;
  try {
    // What is signed and sent is the re-serialised invoice, not the file's bytes.
    invoice = appendEncodedInvoice(invoicePath, encodingOf(submission, state), submission.body);
  } catch (const RunRefusal&) {
    submission.failure = std::current_exception();
    return submission;
  }
  refuseOverLimits(submission, request, state, invoicePath, invoice);
  if (!submission.placesInvoice) submission.body.resize(submission.head.size());  // nowhere to put it
  submission.invoiceDigest = invoice.digest;
  submission.body.append(submission.tail);
  return submission;
}

transport::PostOutcome ManageInvoice(RunState& state, const Poster& post, PreparedSubmission& submission) {
  const Instant now = utcNow();
  state.requestId = newRequestId(state.serviceInterface);
  state.timestamp = timestampText(now);
  if (submission.failure) std::rethrow_exception(submission.failure);

  std::string& body = submission.body;
  const std::size_t invoiceLength = body.size() - submission.head.size() - submission.tail.size();
  const std::string_view invoiceBase64(body.data() + submission.head.size(), invoiceLength);
  const SubmittedInvoice invoice{invoiceBase64, submission.invoiceDigest, submission.hashedOperation};
  const bool signFilled = signsTheFilledSubmission(state.serviceInterface);
  // Signed after filling, the placeholder stays until the signature is known.
  state.requestSignature = signFilled ? "%REQUESTSIGNATURE%" : submissionSignature(state, now, "", invoice);
  std::string head = filledPart(submission.head, state);
  std::string tail = filledPart(submission.tail, state);
  if (signFilled) {
    const std::string request = submission.placesInvoice ? head + std::string(kBill) + tail : head;
    state.requestSignature = submissionSignature(state, now, request, invoice);
    head = fillPlaceholder(head, "%REQUESTSIGNATURE%", state.requestSignature);
    tail = fillPlaceholder(tail, "%REQUESTSIGNATURE%", state.requestSignature);
  }
  // The large text stays where it lies; the filled head and tail take the
  // places of the unfilled ones around it. A %BILL% that a value brought
  // in is the invoice too, as when the whole request was filled at once.
  tail = fillPlaceholderVerbatim(tail, kBill, invoiceBase64);
  head = fillPlaceholderVerbatim(head, kBill, invoiceBase64);
  body.replace(body.size() - submission.tail.size(), submission.tail.size(), tail);
  body.replace(0, submission.head.size(), head);
  submission.head = std::move(head);
  submission.tail = std::move(tail);
  transport::PostOutcome outcome;
  state.manageInvoiceResponse = callService(state, post, transport::Endpoint::ManageInvoice, body, &outcome);
  bool tooComplex = false;
  state.transactionId =
      answerField(state.serviceInterface, state.manageInvoiceResponse, AnswerField::TransactionId, &tooComplex);
  // Its transaction ID is taken all the same, and recorded before the run
  // ends with this.
  if (tooComplex) {
    state.stopReason = "the service's answer to the submission is too complex to read: its tree would take more "
                       "than four times its size; the answer is in the result file";
  }
  return outcome;
}

transport::PostOutcome ManageInvoice(RunState& state, const Poster& post, const std::string& invoicePath) {
  PreparedSubmission submission = prepareSubmission(state, invoicePath);
  return ManageInvoice(state, post, submission);
}

}  // namespace requests
