#pragma once
// The XML document service that requests and the invoice are loaded
// through: libxml2 with no network access, no DTD loading and no entity
// substitution.
#include <libxml/tree.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace requests {

struct XmlDocDeleter {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using XmlDoc = std::unique_ptr<xmlDoc, XmlDocDeleter>;

// Prepares the XML library once for the process, before the first load.
void initXmlLibrary();

// Parses XML text (`name` stands for it in errors) as a tree, for answers
// and templates whose elements are looked up; throws std::runtime_error
// with the parser's reason, the line number and the start of the
// offending line.
XmlDoc parseXml(std::string_view source, const std::string& name);

// The text inside elements of one local name, which a large parse leaves
// out of the tree: a status answer's original requests, most of its size.
struct SetAsideText {
  std::string_view localName;  // none when empty
  // Where given, gets the text of each such element, its elements' text
  // included, piece by piece in the document's order: joined, the pieces
  // are what xmlNodeGetContent would give for the element in a whole tree.
  std::function<void(const xmlNode* element, std::string_view text)> keep;
};

// parseXml for a large text, which libxml2 reads where it lies, a piece at
// a time (no copy of the whole is made); the text inside the elements that
// `setAside` names is left out of the tree.
XmlDoc parseLargeXml(std::string_view source, const std::string& name, const SetAsideText& setAside);

}  // namespace requests
