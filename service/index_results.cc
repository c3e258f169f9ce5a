/*
 * Reduces a transaction's results to text, JSON and an exit code. statusOfIndex looks an index up
 * through resultOfIndex and gives one word for it; waitEndOf folds those words into a WaitEnd,
 * which judgeWaitEnd applies to the session. Text output passes the service's strings through
 * codec::terminalText, the JSON output does not. Only judgeWaitEnd changes the session; the others
 * just read their arguments.
 */
#include "service/index_results.h"

#include <ostream>

#include "codec/control_characters.h"
#include "service/exit_code.h"

namespace service {
namespace {

// Where a business message points, as invoice-results shows it:
// "tag=..., value=..., line=...".
std::string pointerText(const requests::MessagePointer& pointer) {
  std::string text;
  const auto part = [&](std::string_view name, const std::string& value) {
    if (value.empty()) return;
    if (!text.empty()) text += ", ";
    text.append(name).append("=").append(value);
  };
  part("tag", pointer.tag);
  part("value", pointer.value);
  part("line", pointer.line);
  part("originalInvoiceNumber", pointer.originalInvoiceNumber);
  return text;
}

// The same named by the service's elements, those it left out left out.
Json pointerJson(const requests::MessagePointer& pointer) {
  Json json = Json::object();
  const auto part = [&](const char* name, const std::string& value) {
    if (!value.empty()) json[name] = typedElementJson(name, value);
  };
  part("tag", pointer.tag);
  part("value", pointer.value);
  part("line", pointer.line);
  part("originalInvoiceNumber", pointer.originalInvoiceNumber);
  return json;
}

}  // namespace

const requests::ProcessingResult* resultOfIndex(const requests::TransactionStatus& status, long index) {
  // The first match wins if an index occurs twice. The pointer leads into status.results, so it is
  // good only while the status lives and its results stay unchanged.
  for (const requests::ProcessingResult& result : status.results) {
    if (result.index == index) return &result;
  }
  return nullptr;
}

std::string statusOfIndex(const requests::TransactionStatus& status, long index) {
  const requests::ProcessingResult* result = resultOfIndex(status, index);
  // A missing result and a result with an empty status both become "unknown", which waitEndOf then
  // counts as not final.
  return result != nullptr && !result->invoiceStatus.empty() ? codec::terminalText(result->invoiceStatus)
                                                             : std::string("unknown");
}

std::string messagesText(const requests::ProcessingResult& result) {
  std::string text;
  for (const requests::ValidationMessage& m : result.messages) {
    text += "      " + codec::terminalText(m.result) + " " + codec::terminalText(m.code);
    if (!m.message.empty()) text += ": " + codec::terminalText(m.message);
    if (!m.pointer.empty()) text += " [" + codec::terminalText(pointerText(m.pointer)) + "]";
    text += "\n";
  }
  return text;
}

Json messagesJson(const requests::ProcessingResult& result) {
  Json messages = Json::array();
  for (const requests::ValidationMessage& m : result.messages) {
    Json message = {{"validationResultCode", m.result}, {"validationErrorCode", m.code}, {"message", m.message}};
    if (!m.pointer.empty()) message["pointer"] = pointerJson(m.pointer);
    messages.push_back(std::move(message));
  }
  return messages;
}

WaitEnd waitEndOf(const requests::TransactionStatus& status, std::size_t indexes) {
  // A failed query is settled before any index is looked at; otherwise its absent results would
  // read as "unknown" and end as Unfinished.
  if (!status.ok) return WaitEnd::NotLearned;
  WaitEnd end = WaitEnd::Done;
  for (std::size_t i = 0; i < indexes; ++i) {
    const std::string index = statusOfIndex(status, static_cast<long>(i + 1));
    // Aborted replaces only Done, while Unfinished below replaces either. So DONE, ABORTED,
    // PROCESSING ends Unfinished, and PROCESSING, ABORTED stays Unfinished: a transaction still
    // running is not reported as ended.
    if (index == "ABORTED" && end == WaitEnd::Done) end = WaitEnd::Aborted;
    if (index != "ABORTED" && index != "DONE") end = WaitEnd::Unfinished;
  }
  return end;
}

void judgeWaitEnd(Session& session, const std::string& transactionId, WaitEnd end) {
  if (end == WaitEnd::Aborted) session.exitCode = graver(session.exitCode, ExitCode::ServiceError);
  if (end == WaitEnd::Unfinished) session.exitCode = graver(session.exitCode, ExitCode::OutcomeUnknown);
  // Done and Aborted are final, so there is nothing to ask about later and no line is written.
  if (end != WaitEnd::Unfinished && end != WaitEnd::NotLearned) return;
  const std::string id = codec::terminalText(transactionId);
  session.err << "invoice-service: transaction " << id
              << (end == WaitEnd::Unfinished ? " is not processed to the end yet" : ": its status could not be had")
              << "; run later: invoice-service status " << id << "\n";
}

bool allDone(const std::vector<requests::TransactionStatus>& statuses) {
  for (const requests::TransactionStatus& status : statuses) {
    // A status without results must fail here, because the loop below would pass it without having
    // seen a single DONE. An empty list of statuses gives true.
    if (!status.ok || status.results.empty()) return false;
    for (const requests::ProcessingResult& result : status.results) {
      if (result.invoiceStatus != "DONE") return false;
    }
  }
  return true;
}

}  // namespace service
