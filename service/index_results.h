#pragma once
// How submit and annul show what the service made of each index: the
// status and the validation messages, as text for a person or as JSON.
#include <iosfwd>
#include <string>
#include <vector>

#include "requests/processing_results.h"
#include "service/answer_json.h"
#include "service/session.h"

namespace service {

// The index's result in the status, or null when the status has none.
const requests::ProcessingResult* resultOfIndex(const requests::TransactionStatus& status, long index);

// The index's status, or "unknown" when the service gave none.
std::string statusOfIndex(const requests::TransactionStatus& status, long index);

// Each message on a line of its own, indented: "      ERROR CODE: message".
std::string messagesText(const requests::ProcessingResult& result);

// [{"validationResultCode": ..., "validationErrorCode": ..., "message": ...}]
Json messagesJson(const requests::ProcessingResult& result);

// How a transaction stood when the wait for it ended, by the graver of
// its indexes: every index DONE; one ABORTED; one that the status named but
// not as final (RECEIVED, PROCESSING, a status the service does not
// document, or none at all); or no status to tell (the query failed, which
// was told and has set the exit code).
enum class WaitEnd { Done, Aborted, Unfinished, NotLearned };

// The end for a transaction of that many indexes.
WaitEnd waitEndOf(const requests::TransactionStatus& status, std::size_t indexes);

// Sets the exit code by the wait's end (1 for an ABORTED index, 4 for one
// not yet final) and, where the transaction is still to be asked about
// later, says so on a line naming the status command.
void judgeWaitEnd(Session& session, const std::string& transactionId, WaitEnd end);

// Whether every index of every status is DONE.
bool allDone(const std::vector<requests::TransactionStatus>& statuses);

}  // namespace service
