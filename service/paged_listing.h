#pragma once
// A listing that the service gives in pages, over one or more windows of
// a range: every page of every window asked for, in order, the items
// joined into one list, and checked to be one list.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <libxml/tree.h>

#include "requests/xml_document.h"
#include "service/answer_json.h"
#include "service/operations.h"
#include "service/session.h"

namespace service {

// The request for one page (from 1) of one window (from 0).
using PageRequest = std::function<requests::XmlDoc(std::size_t window, int page)>;

// Where a listing or a search could not go on, and what it met there:
// the service's "errorCode: message", no answer, or pages that contradict
// each other.
struct SearchFailure {
  std::string at;    // "page 2 of 3 of queryTransactionList", "the status of transaction X"
  std::string what;  // "errorCode: message", or what was inconsistent
};

struct Listing {
  // {pagedResult: {listItem: [every item, in the service's order]}}
  // without currentPage and availablePage.
  Json elements;
  // Set when the listing ended before its last page: the items are then
  // those of the pages before. Its line was told on standard error, and
  // the exit code set: 1 for an error answer, 3 otherwise.
  std::optional<SearchFailure> failure;
  std::size_t pagesRead = 0;
};

// Takes each page's items as the page is read, in order: the item
// elements of the page's answer, which lives as long as the call.
using PageItems = std::function<void(const std::vector<const xmlNode*>& items)>;

// Asks for page 1 … availablePage of each window. availablePage is the
// window's first answer's; a page whose currentPage is not the page asked
// for, whose availablePage differs, that is empty before the last or
// repeats an earlier page ends the listing as incomplete, and so do an
// error answer and no answer. On a terminal, a listing of more than one
// request shows its progress on standard error. Given `onItems`, each
// page's items go to it as the page is read, and the listing keeps none:
// a year of rows costs no more memory than a page.
Listing listAllPages(Session& session, const Operation& operation, std::size_t windows, const PageRequest& pageRequest,
                     const PageItems& onItems = {});

// The joined items of a listing.
const Json& itemsOf(const Json& listing, const Operation& operation);

// "at (what)", the failure in one line's words.
std::string failureText(const SearchFailure& failure);

// The failures as JSON: [{"at": …, "error": …}].
Json failuresJson(const std::vector<SearchFailure>& failures);

}  // namespace service
