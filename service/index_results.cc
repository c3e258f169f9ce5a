#include "service/index_results.h"

#include "codec/control_characters.h"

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
  for (const requests::ProcessingResult& result : status.results) {
    if (result.index == index) return &result;
  }
  return nullptr;
}

std::string statusOfIndex(const requests::TransactionStatus& status, long index) {
  const requests::ProcessingResult* result = resultOfIndex(status, index);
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

bool allDone(const std::vector<requests::TransactionStatus>& statuses) {
  for (const requests::TransactionStatus& status : statuses) {
    if (!status.ok || status.results.empty()) return false;
    for (const requests::ProcessingResult& result : status.results) {
      if (result.invoiceStatus != "DONE") return false;
    }
  }
  return true;
}

}  // namespace service
