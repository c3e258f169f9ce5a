#pragma once
// An answer as text for a person: `key: value` lines for one item, aligned
// columns for a list, named by the service's own element names.
#include <libxml/tree.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "service/answer_json.h"

namespace service {

// Every value of the object as `name: value`, nested objects indented
// under their name, list items under their name and position.
// `leaveOut` names keys not shown (Base64 contents shown elsewhere).
std::string fieldsText(const Json& object, std::span<const std::string_view> leaveOut = {});

// One row per item, one column per name (the value found under that key at
// any depth of the item), a header line first, columns aligned; empty
// cells for absent values.
std::string rowsText(const Json& items, std::span<const std::string_view> columns);

// The pieces of rowsText, for rows that come a page at a time: one row's
// cells, the widths that fit the rows given, and one line of cells each
// padded to its column's width and two spaces (a wider cell than its
// column pushes the rest of its line to the right).
std::vector<std::string> rowCells(const Json& item, std::span<const std::string_view> columns);
// The same cells read straight from an answer's item element: what
// rowCells gives the value answerJson makes of it.
std::vector<std::string> rowCells(const xmlNode* item, std::span<const std::string_view> columns);
std::vector<std::size_t> columnWidths(const std::vector<std::vector<std::string>>& rows);
std::string alignedLine(const std::vector<std::string>& cells, const std::vector<std::size_t>& widths);

// A value as shown: text as it is (control characters as spaces), numbers
// and booleans as JSON writes them.
std::string shownValue(const Json& value);

}  // namespace service
