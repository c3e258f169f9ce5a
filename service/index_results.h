#pragma once
// How submit and annul show what the service made of each index: the
// status and the validation messages, as text for a person or as JSON.
#include <iosfwd>
#include <string>
#include <vector>

#include "requests/processing_results.h"
#include "service/answer_json.h"

namespace service {

// The index's result in the status, or null when the status has none.
const requests::ProcessingResult* resultOfIndex(const requests::TransactionStatus& status, long index);

// The index's status, or "unknown" when the service gave none.
std::string statusOfIndex(const requests::TransactionStatus& status, long index);

// Each message on a line of its own, indented: "      ERROR CODE: message".
std::string messagesText(const requests::ProcessingResult& result);

// [{"validationResultCode": ..., "validationErrorCode": ..., "message": ...}]
Json messagesJson(const requests::ProcessingResult& result);

// Whether every index of every status is DONE.
bool allDone(const std::vector<requests::TransactionStatus>& statuses);

}  // namespace service
