/*
 * Writes a listing page by page: streamListing has listAllPages hand items to add, then calls
 * finish once. The JSON is put together by hand as one growing object, and
 * session.openDocumentTail is kept in step with what is written, holding the text that closes the
 * open levels except the outermost brace. started_ and rows_ carry the state from page to page.
 */
#include "service/listing_output.h"

#include <ostream>

#include "codec/control_characters.h"
#include "service/answer_text.h"
#include "service/element_json_text.h"

namespace service {
namespace {

std::string keyText(std::string_view key) {
  return Json(std::string(key)).dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

ListingOutput::ListingOutput(Session& session, const Operation& operation) : session_(session), operation_(operation) {}

// The document's head up to its list of items, as jsonText writes it:
// {"pagedResult": {"listItem": [ …, each level indented by two.
void ListingOutput::startJson() {
  // A document kept before this one is written first, as printJson does.
  if (session_.openDocumentTail) session_.out << *session_.openDocumentTail << "\n}\n";
  if (session_.document) session_.out << jsonText(*session_.document) << "\n";
  // Once written, the kept document must go, or the command's end would still find it and take it
  // for its own.
  session_.document.reset();
  std::string text = "{\n  ";
  text += keyText(operation_.pagedResult);
  text += ": {\n    ";
  text += keyText(operation_.listItem);
  text += ": [";
  session_.out << text;
  session_.openDocumentTail = "]\n  }";
  started_ = true;
}

void ListingOutput::add(const std::vector<const xmlNode*>& items) {
  if (items.empty()) return;
  std::string text;
  if (session_.form == OutputForm::Json) {
    if (!started_) startJson();
    for (const xmlNode* item : items) {
      // rows_ counts across pages, so only the listing's very first item goes without a comma; the
      // first item of the second page gets one.
      text += rows_++ == 0 ? "\n      " : ",\n      ";
      appendElementJsonText(text, item, 3);
    }
    session_.openDocumentTail = "\n    ]\n  }";
  } else {
    std::vector<std::vector<std::string>> cells;
    if (!started_) cells.emplace_back(operation_.columns.begin(), operation_.columns.end());
    for (const xmlNode* item : items) cells.push_back(rowCells(item, operation_.columns));
    // Widths are fixed by the header and the first page with items, because lines already written
    // cannot be realigned. Later pages reuse them.
    if (!started_) widths_ = columnWidths(cells);
    for (const auto& row : cells) text += alignedLine(row, widths_);
    started_ = true;
    rows_ += items.size();
  }
  session_.out << text << std::flush;
}

void ListingOutput::finish(const Listing& listing) {
  if (listing.failure && listing.pagesRead == 0) return;
  if (session_.form == OutputForm::Json) {
    // No page brought an item, so the head is still to be written before the list can be closed.
    if (!started_) startJson();
    std::string text = rows_ > 0 ? "\n    ]" : "]";
    const auto result = listing.elements.find(std::string(operation_.pagedResult));
    if (result != listing.elements.end()) {
      for (const auto& [key, value] : result->items()) {
        // The items were written as they arrived; only the result's other elements are added here.
        if (key == operation_.listItem) continue;
        text += ",\n    " + keyText(key) + ": ";
        appendJsonText(text, value, 2);
      }
    }
    text += "\n  }";
    if (listing.failure) {
      text += ",\n  \"incomplete\": true,\n  \"errors\": ";
      appendJsonText(text, failuresJson({*listing.failure}), 1);
    } else if (rows_ == 0) {
      // "found": false is kept for a complete listing, since one that broke off cannot tell that
      // nothing matches.
      text += ",\n  \"found\": false";
    }
    // The document's top level stays open for the command's end, which
    // adds "error" when the command failed.
    session_.out << text << std::flush;
    // The tail is set to an empty string, not reset: a document is still open, and all that
    // remains to close is its outermost brace.
    session_.openDocumentTail = std::string();
  } else if (rows_ == 0 && !listing.failure) {
    session_.out << "nothing matched\n";
  }
  if (listing.failure) {
    session_.err << "incomplete: the listing failed at " << codec::controlsAsSpaces(failureText(*listing.failure))
                 << "; only the rows before it are shown\n";
    session_.exitCode = graver(session_.exitCode, ExitCode::Failure);
  }
}

void streamListing(Session& session, const Operation& operation, std::size_t windows, const PageRequest& pageRequest) {
  ListingOutput output(session, operation);
  const Listing listing = listAllPages(session, operation, windows, pageRequest, [&](const std::vector<const xmlNode*>& items) { output.add(items); });
  output.finish(listing);
}

}  // namespace service
