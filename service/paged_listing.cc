#include "service/paged_listing.h"

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <set>
#include <string>

#include "codec/control_characters.h"
#include "codec/digest_hex.h"
#include "service/answer_text.h"

namespace service {
namespace {

// The answer's page counter; -1 when absent, not a number or out of range.
int pageNumber(const Json& result, const char* key) {
  const auto found = result.find(key);
  if (found == result.end() || !found->is_number_integer()) return -1;
  const long long value = found->get<long long>();
  return value >= 0 && value <= INT32_MAX ? static_cast<int>(value) : -1;
}

void showProgress(Session& session, std::size_t window, std::size_t windows, int page, int pages) {
  std::string line = windows > 1 ? "window " + std::to_string(window + 1) + " of " + std::to_string(windows) + ", " : "";
  line += "page " + std::to_string(page) + " of " + std::to_string(pages);
  session.err << "\r" << line << "   " << std::flush;
}

void clearProgress(Session& session) { session.err << "\r" << std::string(48, ' ') << "\r" << std::flush; }

std::string pageName(const Operation& operation, std::size_t window, std::size_t windows, int page, int pages) {
  std::string name = "page " + std::to_string(page);
  if (pages > 0) name += " of " + std::to_string(pages);
  if (windows > 1) name += " in window " + std::to_string(window + 1) + " of " + std::to_string(windows);
  return name + " of " + std::string(operation.name);
}

// What is wrong with a page's counters against the window's first answer;
// empty when nothing is.
std::string inconsistency(int asked, int current, int available, int fixedAvailable, bool empty) {
  if (current < 0 || available < 0) return "currentPage or availablePage is absent or not a page number";
  if (current != asked) {
    return "currentPage is " + std::to_string(current) + " where page " + std::to_string(asked) + " was asked for";
  }
  if (asked > 1 && available != fixedAvailable) {
    return "availablePage changed from " + std::to_string(fixedAvailable) + " to " + std::to_string(available);
  }
  if (empty && asked < available) return "the page is empty, yet availablePage is " + std::to_string(available);
  return std::string();
}

}  // namespace

const Json& itemsOf(const Json& listing, const Operation& operation) {
  return listing.at(std::string(operation.pagedResult)).at(std::string(operation.listItem));
}

Listing listAllPages(Session& session, const Operation& operation, std::size_t windows, const PageRequest& pageRequest) {
  const std::string resultKey(operation.pagedResult), itemKey(operation.listItem);
  Json items = Json::array();
  Json others = Json::object();  // any other element of the result, as the last page gave it
  bool progressShown = false;
  std::size_t pagesRead = 0;
  const auto quiet = [&]() {  // the progress line cleared before another line
    if (progressShown) clearProgress(session);
    progressShown = false;
  };
  const auto joined = [&](std::optional<SearchFailure> failure) {
    quiet();
    Json result = Json::object();
    result[itemKey] = std::move(items);
    for (auto& [key, value] : others.items()) result[key] = std::move(value);
    Listing listing{Json::object(), std::move(failure), pagesRead};
    listing.elements[resultKey] = std::move(result);
    return listing;
  };
  for (std::size_t window = 0; window < windows; ++window) {
    int fixedAvailable = 0;
    std::set<std::string> pagesSeen;  // each page's digest: a page that comes again is no new page
    for (int page = 1;; ++page) {
      const auto failed = [&](std::string what) {
        return joined(SearchFailure{pageName(operation, window, windows, page, fixedAvailable), std::move(what)});
      };
      ServiceAnswer answer;
      try {
        answer = ask(session, operation, pageRequest(window, page));
      } catch (const NoAnswer& none) {
        quiet();
        session.err << codec::controlsAsSpaces(none.what()) << "\n";
        session.exitCode = graver(session.exitCode, ExitCode::Failure);
        return failed(none.what());
      }
      // ask() told the error and set its exit code.
      if (!answer.ok) return failed(answer.errorCode + (answer.message.empty() ? "" : ": ") + answer.message);
      Json elements = answerJson(answer.root());
      Json& result = elements[resultKey];
      if (!result.is_object() && page == 1) break;  // nothing matched
      const int available = result.is_object() ? pageNumber(result, "availablePage") : -1;
      if (page == 1) fixedAvailable = available;
      Json* pageItems = result.is_object() && result.contains(itemKey) ? &result[itemKey] : nullptr;
      const bool empty = pageItems == nullptr || pageItems->empty();
      std::string wrong = !result.is_object()
                              ? "the answer holds no " + resultKey
                              : inconsistency(page, pageNumber(result, "currentPage"), available, fixedAvailable, empty);
      if (wrong.empty() && !empty && !pagesSeen.insert(codec::sha512UpperHex(pageItems->dump())).second) {
        wrong = "the page repeats an earlier page";
      }
      if (!wrong.empty()) {
        quiet();
        session.err << "inconsistent pages: " << codec::controlsAsSpaces(wrong) << "\n";
        session.exitCode = graver(session.exitCode, ExitCode::Failure);
        return failed(wrong);
      }
      ++pagesRead;
      for (auto& [key, value] : result.items()) {
        if (key == itemKey) {
          for (Json& item : value) items.push_back(std::move(item));
        } else if (key != "currentPage" && key != "availablePage") {
          others[key] = std::move(value);
        }
      }
      if (session.progress == Progress::Shown && (windows > 1 || fixedAvailable > 1)) {
        showProgress(session, window, windows, page, std::max(page, fixedAvailable));  // 0 pages when nothing matched
        progressShown = true;
      }
      if (page >= fixedAvailable) break;
    }
  }
  return joined(std::nullopt);
}

std::string failureText(const SearchFailure& failure) { return failure.at + " (" + failure.what + ")"; }

Json failuresJson(const std::vector<SearchFailure>& failures) {
  Json list = Json::array();
  for (const SearchFailure& failure : failures) list.push_back({{"at", failure.at}, {"error", failure.what}});
  return list;
}

void showListing(Session& session, const Operation& operation, const Listing& listing) {
  if (listing.failure && listing.pagesRead == 0) return;
  if (session.form == OutputForm::Json) {
    if (!listing.failure) {
      Json document = listing.elements;
      if (itemsOf(listing.elements, operation).empty()) document["found"] = false;
      printJson(session, document);
    } else {
      Json document = listing.elements;
      document["incomplete"] = true;
      document["errors"] = failuresJson({*listing.failure});
      printJson(session, document);
    }
  } else {
    const Json& items = itemsOf(listing.elements, operation);
    if (!items.empty()) {
      session.out << rowsText(items, operation.columns);
    } else if (!listing.failure) {
      session.out << "nothing matched\n";
    }
  }
  if (listing.failure) {
    session.err << "incomplete: the listing failed at " << codec::controlsAsSpaces(failureText(*listing.failure))
                << "; only the rows before it are shown\n";
    session.exitCode = graver(session.exitCode, ExitCode::Failure);
  }
}

}  // namespace service
