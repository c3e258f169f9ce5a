#pragma once
// An answer's element written as JSON text straight from the parsed tree,
// with no JSON objects between: the bytes appendJsonText gives the value
// answerJson makes of it (keys by local name in the order they first
// occur, a name's every occurrence in one list, a list for an element the
// schema lets repeat even with one item, booleans and numbers typed, the
// service's digits as they came), so that a listing's rows cost a pass
// over their nodes.
#include <libxml/tree.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace service {

// The element's value, appended where it stands `depth` levels deep in a
// document indented by two.
void appendElementJsonText(std::string& text, const xmlNode* element, std::size_t depth);

// The element's text (its text and CDATA nodes), without copying it where
// it is one text node. Its view lives as long as `held` and the tree.
std::string_view elementText(const xmlNode* element, std::string& held);

// The element's first child element, and the next one after `element`.
const xmlNode* firstChildElement(const xmlNode* element);
const xmlNode* nextElement(const xmlNode* element);

// Whether the two elements have the same local name.
bool sameLocalName(const xmlNode* a, const xmlNode* b);

}  // namespace service
