#include "service/find_command.h"

#include <chrono>
#include <ostream>

#include "codec/control_characters.h"
#include "requests/lost_transaction_search.h"
#include "service/answer_text.h"
#include "service/command_values.h"
#include "service/paged_listing.h"
#include "service/query_range.h"
#include "service/reporting_journal.h"
#include "service/service_request.h"
#include "service/transaction_listing.h"
#include "service/transaction_status.h"
#include "service/usage_error.h"

namespace service {
namespace {

// The window searched when none is given: the last hour.
constexpr std::chrono::minutes kDefaultSince{60};
// The longest span back: the service lists 35 days at once (a window
// from a moment further back is split, as --from/--to are).
constexpr std::chrono::minutes kLongestSince = std::chrono::days(35);
constexpr std::chrono::seconds kClockAllowance{60};

std::string quoted(const std::string& text) {
  std::string quoted("\"");
  return quoted.append(codec::terminalText(text)).append("\"");
}

// Where --since starts the window: a span back from now, as transactions
// takes it, or a moment as --from takes it (today, yesterday and now
// among them), not later than now.
Moment sinceStart(const std::string& text, Moment now) {
  if (const std::optional<std::chrono::minutes> back = spanOf(text, kLongestSince)) return now - *back;
  const std::optional<Moment> moment = momentOf(text, RangeEnd::Start, now);
  if (!moment) {
    std::string refusal("find: --since ");
    throw UsageError(refusal.append(quoted(text))
                         .append(" is no span or time: give minutes (90), hours or days (2h, 3d) up to 35d, or "
                                 "today, yesterday, now, YYYY-MM-DD or a time such as 2026-12-15T10:00:00Z"));
  }
  if (*moment > now) {
    std::string refusal("find: --since ");
    throw UsageError(refusal.append(quoted(text)).append(" is later than now"));
  }
  return *moment;
}

Window<Moment> searchWindowOf(const ParsedArguments& arguments) {
  const bool since = arguments.has("--since");
  const bool from = arguments.has("--from"), to = arguments.has("--to");
  if (since && (from || to)) throw UsageError("find: --since or --from/--to, not both");
  if (from != to) throw UsageError("find: --from and --to go together");
  if (from) return momentRange("--from/--to", arguments.value("--from"), arguments.value("--to"));
  // The window ends a little after now, whole seconds up: a transaction
  // taken in this very second, or by a service whose clock runs a little
  // ahead, is still in it.
  const Moment now = nowMoment();
  return {since ? sinceStart(arguments.value("--since"), now) : now - kDefaultSince, now + kClockAllowance};
}

// The transactions of the window; a failure that ended the listing early
// is added to `failures`.
std::vector<requests::ListedTransaction> listedTransactions(Session& session, const Window<Moment>& range,
                                                            std::vector<SearchFailure>& failures) {
  const Operation& operation = operationNamed("queryTransactionList");
  const Listing listing = transactionListing(session, range, std::string());
  if (listing.failure) failures.push_back(*listing.failure);
  std::vector<requests::ListedTransaction> transactions;
  for (const Json& item : itemsOf(listing.elements, operation)) {
    const auto text = [&](const char* key) { return item.contains(key) ? shownValue(item[key]) : std::string(); };
    const auto annulment = item.value("technicalAnnulment", Json(false));
    const auto count = item.value("itemCount", Json(0));
    transactions.push_back({text("transactionId"), text("insDate"), text("source"),
                            annulment.is_boolean() && annulment.get<bool>(),
                            count.is_number_integer() ? count.get<long>() : 0});
  }
  return transactions;
}

// The invoices of one transaction's originals seen with the numbers; a
// status that could not be had is added to `failures`.
std::vector<requests::Sighting> sightingsOf(Session& session, const requests::ListedTransaction& transaction,
                                            const std::vector<std::string>& numbers,
                                            std::vector<SearchFailure>& failures) {
  const std::string at = "the status of transaction " + transaction.transactionId;
  try {
    const ServiceAnswer answer = queryTransactionStatus(session, transaction.transactionId, Originals::Return);
    if (answer.ok) {
      std::vector<long> unreadable;
      std::vector<requests::Sighting> seen =
          requests::sightingsIn(transaction, requests::transactionStatusOf(answer.root()), numbers, &unreadable);
      for (const long index : unreadable) {
        failures.push_back({at + ", index " + std::to_string(index), "its original cannot be read"});
      }
      return seen;
    }
    failures.push_back({at, answer.errorCode + (answer.message.empty() ? "" : ": ") + answer.message});
  } catch (const NoAnswer& none) {
    session.err << codec::controlsAsSpaces(none.what()) << "\n";
    failures.push_back({at, none.what()});
  }
  return {};
}

}  // namespace

void runFind(Session& session, const ParsedArguments& arguments) {
  const std::vector<std::string>& numbers = arguments.positionals;
  if (numbers.empty()) throw UsageError("find: no invoice number given (see invoice-service find --help)");
  for (const std::string& number : numbers) invoiceNumberValue(number);
  const Window<Moment> range = searchWindowOf(arguments);
  const Moment searchedAt = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());

  // A failed page or status leaves the search going: what it can still
  // see is found, and a number it did not see is then unknown, not absent.
  std::vector<SearchFailure> failures;
  std::vector<requests::Sighting> found;
  for (const requests::ListedTransaction& transaction : listedTransactions(session, range, failures)) {
    if (!requests::mayCarryInvoices(transaction)) continue;
    const std::vector<requests::Sighting> seen = sightingsOf(session, transaction, numbers, failures);
    found.insert(found.end(), seen.begin(), seen.end());
  }

  Json foundJson = Json::array(), unseen = Json::array();
  for (const std::string& number : numbers) {
    bool seen = false;
    for (const requests::Sighting& s : found) {
      if (s.invoiceNumber != number) continue;
      seen = true;
      foundJson.push_back({{"invoiceNumber", s.invoiceNumber}, {"transactionId", s.transactionId}, {"index", s.index},
                           {"invoiceStatus", s.invoiceStatus}, {"insDate", s.insDate}});
    }
    if (!seen) unseen.push_back(number);
  }
  const bool incomplete = !failures.empty();
  // Only a complete search settles what the journal does not know.
  if (!incomplete) recordSearch(session, numbers, found, range, searchedAt);
  if (session.form == OutputForm::Json) {
    Json document = {{"found", foundJson}, {"notFound", incomplete ? Json::array() : unseen}};
    if (incomplete) {
      document["incomplete"] = true;
      document["unknown"] = unseen;
      document["errors"] = failuresJson(failures);
    }
    printJson(session, document);
  } else {
    constexpr std::string_view kColumns[] = {"invoiceNumber", "transactionId", "index", "invoiceStatus", "insDate"};
    if (!foundJson.empty()) session.out << rowsText(foundJson, kColumns);
    const std::string unknown =
        incomplete ? ": cannot tell: the search failed at " + codec::terminalText(failureText(failures.front())) +
                         (failures.size() > 1 ? ", and " + std::to_string(failures.size() - 1) + " more failure" +
                                                     (failures.size() > 2 ? "s" : "")
                                               : "")
                   : std::string();
    for (const Json& number : unseen) {
      session.out << codec::terminalText(number.get<std::string>())
                  << (incomplete ? unknown : ": not found in this window") << "\n";
    }
  }
  if (incomplete) {
    session.exitCode = graver(session.exitCode, ExitCode::Failure);
  } else if (!unseen.empty()) {
    session.exitCode = graver(session.exitCode, ExitCode::ServiceError);
  }
}

}  // namespace service
