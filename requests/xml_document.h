#pragma once
// The XML document service that requests and the invoice are loaded
// through: libxml2 with no network access, no DTD loading and no entity
// substitution.
#include <libxml/tree.h>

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

// parseXml for a large text, with the text inside elements of the
// local name `droppedText` left out of the tree (a status answer's original
// requests, most of its size, where they are not shown).
XmlDoc parseLargeXml(std::string_view source, const std::string& name, std::string_view droppedText);

}  // namespace requests
