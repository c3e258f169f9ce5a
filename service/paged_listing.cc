#include "service/paged_listing.h"

#include <algorithm>
#include <ostream>
#include <string>

namespace service {
namespace {

// The answer's page counter; 0 when absent or not a number.
int pageNumber(const Json& result, const char* key) {
  const auto found = result.find(key);
  return found != result.end() && found->is_number_integer() ? found->get<int>() : 0;
}

void showProgress(Session& session, std::size_t window, std::size_t windows, int page, int pages) {
  std::string line = windows > 1 ? "window " + std::to_string(window + 1) + " of " + std::to_string(windows) + ", " : "";
  line += "page " + std::to_string(page) + " of " + std::to_string(pages);
  session.err << "\r" << line << "   " << std::flush;
}

void clearProgress(Session& session) { session.err << "\r" << std::string(48, ' ') << "\r" << std::flush; }

}  // namespace

const Json& itemsOf(const Json& listing, const Operation& operation) {
  return listing.at(std::string(operation.pagedResult)).at(std::string(operation.listItem));
}

Json listAllPages(Session& session, const Operation& operation, std::size_t windows, const PageRequest& pageRequest) {
  const std::string resultKey(operation.pagedResult), itemKey(operation.listItem);
  Json items = Json::array();
  Json others = Json::object();  // any other element of the result, as the last page gave it
  bool progressShown = false;
  const auto joined = [&]() {
    if (progressShown) clearProgress(session);
    Json result = Json::object();
    result[itemKey] = std::move(items);
    for (auto& [key, value] : others.items()) result[key] = std::move(value);
    Json listing = Json::object();
    listing[resultKey] = std::move(result);
    return listing;
  };
  for (std::size_t window = 0; window < windows; ++window) {
    for (int page = 1;; ++page) {
      const ServiceAnswer answer = ask(session, operation, pageRequest(window, page));
      if (!answer.ok) return joined();
      Json elements = answerJson(answer.root());
      Json& result = elements[resultKey];
      const int available = pageNumber(result, "availablePage");
      if (result.is_object()) {
        for (auto& [key, value] : result.items()) {
          if (key == itemKey) {
            for (Json& item : value) items.push_back(std::move(item));
          } else if (key != "currentPage" && key != "availablePage") {
            others[key] = std::move(value);
          }
        }
      }
      if (session.progress == Progress::Shown && (windows > 1 || available > 1)) {
        showProgress(session, window, windows, page, std::max(page, available));  // 0 pages when nothing matched
        progressShown = true;
      }
      if (page >= available) break;
    }
  }
  return joined();
}

}  // namespace service
