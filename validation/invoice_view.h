#pragma once
// Reading the parsed invoice (InvoiceData of interface 3.0) by namespace:
// the elements of the data and base namespaces, whatever prefix the file
// gives them; their text, numbers and dates; and where they stand, as the
// service names an element and as the file's line.
#include <libxml/tree.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace validation {

inline constexpr std::string_view kDataNamespace = "http://schemas.nav.gov.hu/OSA/3.0/data";
inline constexpr std::string_view kBaseNamespace = "http://schemas.nav.gov.hu/OSA/3.0/base";

// Whether the node is an element of the invoice's namespaces (data or base)
// with that local name.
bool isInvoiceElement(const xmlNode* node, std::string_view name);

// The elements reached from `from` by a path of local names ("a/b/c"); at
// each step every matching child is followed. None for a null start.
std::vector<const xmlNode*> elementsAt(const xmlNode* from, std::string_view path);
// The first of them, or null.
const xmlNode* elementAt(const xmlNode* from, std::string_view path);

// The element's text, blanks kept; empty for a null node.
std::string textAt(const xmlNode* from, std::string_view path);
// Whether the element is there.
inline bool has(const xmlNode* from, std::string_view path) { return elementAt(from, path) != nullptr; }
// The element's decimal value; nothing when it is absent or no number.
std::optional<double> numberAt(const xmlNode* from, std::string_view path);
// The element's xs:boolean value; false when absent.
bool flagAt(const xmlNode* from, std::string_view path);

// A calendar date as days since 1970-01-01, from "YYYY-MM-DD"; nothing for
// another text.
std::optional<long> daysOf(std::string_view date);
// The same date in `years` years' time (29 February becomes 28 February).
std::optional<long> daysAfterYears(std::string_view date, int years);

// The element's path as the service names it: local names from
// InvoiceData down, separated by '/'.
std::string servicePath(const xmlNode* node);
// The file's line of the element; 0 for a null node.
long lineOf(const xmlNode* node);

}  // namespace validation
