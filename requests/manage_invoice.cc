#include "requests/manage_invoice.h"

#include "codec/base64.h"
#include "codec/gzip.h"
#include "requests/request_clock.h"
#include "requests/request_template.h"
#include "requests/service_interface.h"
#include "requests/size_text.h"
#include "state/run_refusal.h"

namespace requests {
namespace {

constexpr std::string_view kBill = "%BILL%";

// The request's size once filled, but for the values only ManageInvoice
// knows (the request ID, timestamp, signature and exchange token), for
// which `allowance` bytes are reserved.
std::size_t filledSize(const std::string& request, const RunState& state, std::size_t invoiceBase64Size) {
  constexpr std::size_t kAllowance = 1024;
  const std::string filled = fillPlaceholder(fillCommonPlaceholders(request, state), "%EXCHNAGETOKEN%", "");
  const std::size_t bills = occurrencesOf(filled, kBill);
  return filled.size() - bills * kBill.size() + bills * invoiceBase64Size + kAllowance;
}

void refuseOverLimits(const PreparedSubmission& submission, const RunState& state, const std::string& invoicePath,
                      const std::string& invoiceText) {
  if (invoiceText.size() > kMaxInvoiceBytes) {
    const auto [size, limit] = sizeAndLimitText(invoiceText.size(), kMaxInvoiceBytes);
    throw RunRefusal(invoicePath + ": the invoice is " + size + ", over the service's limit of " + limit +
                     " for an invoice; nothing was sent");
  }
  const std::size_t size = filledSize(submission.request, state, state.invoiceBase64.size());
  if (size <= kMaxRequestBytes) return;
  const auto [sizeShown, limitShown] = sizeAndLimitText(size, kMaxRequestBytes);
  std::string refusal = invoicePath + ": the submission would be " + sizeShown + ", over the service's limit of " +
                        limitShown + " for a request";
  if (!submission.compressed && state.serviceInterface == ServiceInterface::V3_0) {
    const std::size_t compressedSize =
        filledSize(submission.request, state, codec::base64Length(codec::gzipCompress(invoiceText).size()));
    if (compressedSize <= kMaxRequestBytes) {
      refusal += "; compressed it would be " + sizeText(compressedSize) + ": set <compressedContent>true" +
                 "</compressedContent> in " + templatePath(state.serviceInterface, transport::Endpoint::ManageInvoice);
    }
  }
  throw RunRefusal(refusal + "; nothing was sent");
}

}  // namespace

PreparedSubmission prepareSubmission(RunState& state, const std::string& invoicePath) {
  PreparedSubmission submission;
  std::string invoiceText;
  try {
    submission.request = loadXmlText(templatePath(state.serviceInterface, transport::Endpoint::ManageInvoice));
    // What is signed and sent is the re-serialised invoice, not the file's bytes.
    invoiceText = loadXmlText(invoicePath);
  } catch (const RunRefusal&) {
    submission.failure = std::current_exception();
    return submission;
  }
  submission.compressed = sendsCompressedInvoice(state.serviceInterface, submission.request);
  state.invoiceBase64 = codec::encodeBase64(submission.compressed ? codec::gzipCompress(invoiceText) : invoiceText);
  refuseOverLimits(submission, state, invoicePath, invoiceText);
  return submission;
}

transport::PostOutcome ManageInvoice(RunState& state, const Poster& post, const PreparedSubmission& submission) {
  const Instant now = utcNow();
  state.requestId = newRequestId(state.serviceInterface);
  state.timestamp = timestampText(now);
  if (submission.failure) std::rethrow_exception(submission.failure);

  const bool signFilled = signsTheFilledSubmission(state.serviceInterface);
  // Signed after filling, the placeholder stays until the signature is known.
  state.requestSignature = signFilled ? "%REQUESTSIGNATURE%" : submissionSignature(state, now, "");
  std::string request = fillCommonPlaceholders(submission.request, state);
  request = fillPlaceholder(request, "%EXCHNAGETOKEN%", state.exchangeToken);
  if (signFilled) {
    state.requestSignature = submissionSignature(state, now, request);
    request = fillPlaceholder(request, "%REQUESTSIGNATURE%", state.requestSignature);
  }
  // Last, so that the large text is copied once and never searched again;
  // Base64 needs no escaping.
  request = fillPlaceholderVerbatim(request, kBill, state.invoiceBase64);
  transport::PostOutcome outcome;
  state.manageInvoiceResponse = callService(state, post, transport::Endpoint::ManageInvoice, request, &outcome);
  state.transactionId = answerField(state.serviceInterface, state.manageInvoiceResponse, AnswerField::TransactionId);
  return outcome;
}

transport::PostOutcome ManageInvoice(RunState& state, const Poster& post, const std::string& invoicePath) {
  return ManageInvoice(state, post, prepareSubmission(state, invoicePath));
}

}  // namespace requests
