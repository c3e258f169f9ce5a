#pragma once
// A paged listing shown as its pages arrive: rows or one JSON document,
// written page by page, so that a year of rows is never held at once.
#include <libxml/tree.h>

#include <cstddef>
#include <string>
#include <vector>

#include "service/answer_json.h"
#include "service/operations.h"
#include "service/paged_listing.h"
#include "service/session.h"

namespace service {

class ListingOutput {
 public:
  ListingOutput(Session& session, const Operation& operation);

  // A page's items, written at once. As text, the columns are as wide as
  // the header and the first page with rows need.
  void add(const std::vector<const xmlNode*>& items);

  // The end of the listing: the result's other elements, and where it
  // failed ("incomplete": true and "errors"), or "found": false when
  // nothing matched. The JSON document's top level is left open for the
  // command's end (Session::openDocumentTail), which closes it, with
  // "error" when the command failed: one document even when the listing
  // is incomplete, with the bytes of the joined listing written at once. An
  // incomplete listing says on standard error where it ended and sets exit
  // code 3. One that failed at its first request shows nothing: its failure
  // was told as any query's.
  void finish(const Listing& listing);

 private:
  void startJson();

  Session& session_;
  const Operation& operation_;
  bool started_ = false;
  std::size_t rows_ = 0;
  std::vector<std::size_t> widths_;
};

// Asks for every page, as listAllPages does, and shows each page's rows as
// it arrives.
void streamListing(Session& session, const Operation& operation, std::size_t windows, const PageRequest& pageRequest);

}  // namespace service
