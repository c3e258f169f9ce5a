#pragma once
// Waiting for the service to process the transactions a command sent.
#include <string>
#include <vector>

#include "requests/processing_results.h"
#include "service/session.h"

namespace service {

// The longest --wait a command takes, in seconds.
inline constexpr long kMaxWaitSeconds = 3600;

// The seconds of a --wait value: a whole number from 0 to kMaxWaitSeconds.
// Throws UsageError otherwise.
long waitSecondsOf(const std::string& text);

// Asks for each transaction's status, and again after pauses of 1, 2, 4 …
// up to 30 s (the service asks clients not to poll in a tight loop) while
// the time so far, on the session's wait clock, and the next pause fit
// into `budgetSeconds`, until every index of
// every transaction is DONE or ABORTED. A transaction whose status query
// is answered with an error is not asked again; when one goes unanswered, the waiting ends (told on
// standard error, the exit code set). Returns the last status of
// each, in the order given.
std::vector<requests::TransactionStatus> awaitTransactions(Session& session, const std::vector<std::string>& transactionIds,
                                                           long budgetSeconds);

}  // namespace service
