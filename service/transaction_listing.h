#pragma once
// The transactions the service took in a range: queryTransactionList over
// its 35-day windows, every page of each.
#include <string>

#include "service/answer_json.h"
#include "service/paged_listing.h"
#include "service/query_range.h"
#include "service/session.h"

namespace service {

// The joined listing of the transactions taken in `range`; `status` limits
// it to one request status, or is empty for all. Incomplete when a page
// failed. Given `onItems`, each page's transactions go to it instead
// (listAllPages).
Listing transactionListing(Session& session, const Window<Moment>& range, const std::string& status,
                           const PageItems& onItems = {});

}  // namespace service
