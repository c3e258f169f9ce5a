#include "service/paged_listing.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <ostream>
#include <set>
#include <string>

#include "codec/control_characters.h"
#include "service/answer_text.h"
#include "service/element_json_text.h"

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

// The answer's result element, where the answer holds it once and with
// elements in it (as answerJson would give it as an object); none
// otherwise.
const xmlNode* pageResult(const xmlNode* root, const std::string& resultKey) {
  const xmlNode* found = nullptr;
  for (const xmlNode* n = root != nullptr ? firstChildElement(root) : nullptr; n != nullptr; n = nextElement(n)) {
    if (reinterpret_cast<const char*>(n->name) != resultKey) continue;
    if (found != nullptr) return nullptr;
    found = n;
  }
  return found != nullptr && firstChildElement(found) != nullptr ? found : nullptr;
}

std::vector<const xmlNode*> itemElements(const xmlNode* result, const std::string& itemKey) {
  std::vector<const xmlNode*> items;
  for (const xmlNode* n = result != nullptr ? firstChildElement(result) : nullptr; n != nullptr; n = nextElement(n)) {
    if (reinterpret_cast<const char*>(n->name) == itemKey) items.push_back(n);
  }
  return items;
}

// The page's items told apart from another page's: a hash of their
// elements' local names and texts, in document order with the nesting
// marked, the same for the same items. A page the service sends again is
// the same text; two different pages alike by chance are about one in
// 2^64. Each name and text is hashed where it lies, nothing copied.
constexpr std::uint64_t kOpens = 0x9E3779B97F4A7C15u, kCloses = 0xC2B2AE3D27D4EB4Fu, kLeaf = 0x165667B19E3779F9u;

std::uint64_t mixed(std::uint64_t hash, std::uint64_t value) {
  // boost's hash_combine, widened to 64 bits.
  return hash ^ (value + 0x9E3779B97F4A7C15u + (hash << 12) + (hash >> 4));
}

std::uint64_t hashOf(std::string_view text) { return std::hash<std::string_view>{}(text); }

std::uint64_t itemHash(std::uint64_t hash, const xmlNode* element) {
  hash = mixed(hash, hashOf(reinterpret_cast<const char*>(element->name)));
  const xmlNode* child = firstChildElement(element);
  if (child == nullptr) {
    std::string held;
    const std::string_view value = elementText(element, held);
    return mixed(mixed(hash, kLeaf), hashOf(value));
  }
  hash = mixed(hash, kOpens);
  for (; child != nullptr; child = nextElement(child)) hash = itemHash(hash, child);
  return mixed(hash, kCloses);
}

std::uint64_t itemsHash(const std::vector<const xmlNode*>& items) {
  std::uint64_t hash = 0;
  for (const xmlNode* item : items) hash = itemHash(hash, item);
  return hash;
}

}  // namespace

const Json& itemsOf(const Json& listing, const Operation& operation) {
  return listing.at(std::string(operation.pagedResult)).at(std::string(operation.listItem));
}

Listing listAllPages(Session& session, const Operation& operation, std::size_t windows, const PageRequest& pageRequest,
                     const PageItems& onItems) {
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
    std::set<std::uint64_t> pagesSeen;  // each page's hash: a page that comes again is no new page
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
      const xmlNode* resultElement = pageResult(answer.root(), resultKey);
      if (resultElement == nullptr && page == 1) break;  // nothing matched
      Json result = resultElement != nullptr ? childElementsJson(resultElement, itemKey) : Json();
      const std::vector<const xmlNode*> pageItems = itemElements(resultElement, itemKey);
      const int available = resultElement != nullptr ? pageNumber(result, "availablePage") : -1;
      if (page == 1) fixedAvailable = available;
      const bool empty = pageItems.empty();
      std::string wrong = resultElement == nullptr
                              ? "the answer holds no " + resultKey
                              : inconsistency(page, pageNumber(result, "currentPage"), available, fixedAvailable, empty);
      if (wrong.empty() && !empty && !pagesSeen.insert(itemsHash(pageItems)).second) {
        wrong = "the page repeats an earlier page";
      }
      if (!wrong.empty()) {
        quiet();
        session.err << "inconsistent pages: " << codec::controlsAsSpaces(wrong) << "\n";
        session.exitCode = graver(session.exitCode, ExitCode::Failure);
        return failed(wrong);
      }
      ++pagesRead;
      if (onItems) {
        quiet();
        onItems(pageItems);
      } else {
        for (const xmlNode* item : pageItems) items.push_back(elementJson(item));
      }
      for (auto& [key, value] : result.items()) {
        if (key != "currentPage" && key != "availablePage") others[key] = std::move(value);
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

}  // namespace service
