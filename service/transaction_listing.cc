/*
 * Builds one queryTransactionList request for each window and page that listAllPages asks for, and
 * leaves the paging and joining to it. The range is split beforehand, so the listing code sees
 * only window numbers.
 */
#include "service/transaction_listing.h"

#include <vector>

#include "service/operations.h"
#include "service/paged_listing.h"
#include "service/service_request.h"

namespace service {

Listing transactionListing(Session& session, const Window<Moment>& range, const std::string& status,
                           const PageItems& onItems) {
  const std::vector<Window<Moment>> windows = momentWindows(range.from, range.to);
  const Operation& operation = operationNamed("queryTransactionList");
  // The lambda holds references to this function's locals, so it must not be kept beyond this
  // call.
  return listAllPages(session, operation, windows.size(), [&](std::size_t window, int page) {
    requests::XmlDoc request = newSessionRequest(session, operation);
    xmlNode* root = requestRoot(request);
    addElement(root, "page", std::to_string(page));
    xmlNode* insDate = addElement(root, "insDate");
    addElement(insDate, "dateTimeFrom", utcText(windows[window].from));
    addElement(insDate, "dateTimeTo", utcText(windows[window].to));
    if (!status.empty()) addElement(root, "requestStatus", status);
    return request;
  }, onItems);
}

}  // namespace service
