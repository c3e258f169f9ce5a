/*
 * Reads the --wait value and polls transactions until they are settled or the time budget is
 * spent. Each round asks, through queryTransactionStatus, about the transactions still open, keeps
 * the newest status of each, and then sleeps for a growing pause. Clock and sleep come from the
 * session when it sets them, so the waiting can run without real time passing.
 */
#include "service/transaction_wait.h"

#include <algorithm>
#include <chrono>
#include <ostream>
#include <thread>

#include "codec/control_characters.h"
#include "service/transaction_status.h"
#include "service/usage_error.h"

namespace service {
namespace {

constexpr std::chrono::seconds kLongestPause{30};

}  // namespace

long waitSecondsOf(const std::string& text) {
  // At most four digits pass, so std::stol cannot overflow; signs, blanks and empty text become -1
  // and share the range error below. "3600" is accepted, "3601" and "03600" are refused.
  const bool digits = !text.empty() && text.size() <= 4 && text.find_first_not_of("0123456789") == std::string::npos;
  const long seconds = digits ? std::stol(text) : -1;
  if (seconds < 0 || seconds > kMaxWaitSeconds) {
    throw UsageError("--wait takes the seconds to wait, 0 to " + std::to_string(kMaxWaitSeconds));
  }
  return seconds;
}

std::vector<requests::TransactionStatus> awaitTransactions(Session& session, const std::vector<std::string>& transactionIds,
                                                           long budgetSeconds) {
  const requests::WaitClock& clock = session.waitClock;
  const requests::SteadyNow now = clock.now ? clock.now : requests::SteadyNow(std::chrono::steady_clock::now);
  const requests::Sleep sleep =
      clock.sleep ? clock.sleep : requests::Sleep([](std::chrono::seconds pause) { std::this_thread::sleep_for(pause); });
  const auto deadline = now() + std::chrono::seconds(budgetSeconds);
  std::vector<requests::TransactionStatus> statuses(transactionIds.size());
  std::vector<bool> open(transactionIds.size(), true);
  // With a budget of 10 the rounds start at 0, 1, 3 and 7 seconds if the queries take no time; the
  // next pause of 8 would end at 15, past the deadline. A budget of 0 still asks once.
  for (std::chrono::seconds pause{1};; pause = std::min(pause * 2, kLongestPause)) {
    for (std::size_t i = 0; i < transactionIds.size(); ++i) {
      if (!open[i]) continue;
      ServiceAnswer answer;
      try {
        answer = queryTransactionStatus(session, transactionIds[i], Originals::Omit);
      } catch (const NoAnswer& noAnswer) {
        // What the transactions are stays to be asked later; what came so
        // far is still shown.
        session.err << "invoice-service: " << codec::terminalText(noAnswer.what()) << "\n";
        session.exitCode = graver(session.exitCode, ExitCode::Failure);
        // Transactions not yet asked in this round keep the status of the round before, or an
        // empty one in the first round.
        return statuses;
      }
      statuses[i] = requests::transactionStatusOf(answer.root());
      // An error answer closes the transaction as well, though its status is stored first.
      open[i] = answer.ok && !requests::allProcessed(statuses[i]);
    }
    // True at once for an empty list of transactions, which therefore never sleeps.
    if (std::none_of(open.begin(), open.end(), [](bool o) { return o; }) || now() + pause > deadline) break;
    sleep(pause);
  }
  return statuses;
}

}  // namespace service
