#pragma once
// A listing that the service gives in pages, over one or more windows of
// a range: every page of every window asked for, in order, the items
// joined into one list.
#include <cstddef>
#include <functional>

#include "requests/xml_document.h"
#include "service/answer_json.h"
#include "service/operations.h"
#include "service/session.h"

namespace service {

// The request for one page (from 1) of one window (from 0).
using PageRequest = std::function<requests::XmlDoc(std::size_t window, int page)>;

// Asks for page 1 … availablePage of each window and returns the answers'
// elements joined: {pagedResult: {listItem: [every item, in the service's
// order]}} without currentPage and availablePage. Stops at the first
// error answer, keeping what came before it. On a terminal, a listing of
// more than one request shows its progress on standard error.
Json listAllPages(Session& session, const Operation& operation, std::size_t windows, const PageRequest& pageRequest);

// The joined items of a listing.
const Json& itemsOf(const Json& listing, const Operation& operation);

}  // namespace service
