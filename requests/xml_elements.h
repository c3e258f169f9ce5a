#pragma once
// Finding elements of a parsed document by namespace and local name,
// whatever prefix the document writes them with.
#include <libxml/tree.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace requests {

// The node's namespace URI, empty when it has none.
std::string_view namespaceOf(const xmlNode* node);

// Whether the node is an element of that namespace and local name.
bool isElement(const xmlNode* node, std::string_view ns, std::string_view name);

// The parent's child elements of that namespace and name, in document
// order; none for a null parent.
std::vector<const xmlNode*> childElements(const xmlNode* parent, std::string_view ns, std::string_view name);

// The first of them, or null.
const xmlNode* childElement(const xmlNode* parent, std::string_view ns, std::string_view name);

// The node's text content; empty for a null node.
std::string textOf(const xmlNode* node);

// The text of the parent's one child element of that namespace and name.
// None when there is no such element or more than one (nothing tells which
// one was meant), or when it holds elements: an element with elements
// inside is not a value, and its text run together ("ID<b>X</b>" as
// "IDX") is not what was written.
std::optional<std::string> soleValue(const xmlNode* parent, std::string_view ns, std::string_view name);

}  // namespace requests
