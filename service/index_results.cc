#include "service/index_results.h"

#include "codec/control_characters.h"

namespace service {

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
    text += "\n";
  }
  return text;
}

Json messagesJson(const requests::ProcessingResult& result) {
  Json messages = Json::array();
  for (const requests::ValidationMessage& m : result.messages) {
    messages.push_back({{"validationResultCode", m.result}, {"validationErrorCode", m.code}, {"message", m.message}});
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
