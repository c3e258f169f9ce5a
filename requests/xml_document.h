#pragma once
// The XML document service that requests and the invoice are loaded
// through: libxml2 with no network access, no DTD loading and no entity
// substitution.
#include <libxml/tree.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace requests {

struct XmlDocDeleter {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using XmlDoc = std::unique_ptr<xmlDoc, XmlDocDeleter>;

// Prepares the XML library once for the process, before the first load.
void initXmlLibrary();

// Thrown when a text's tree would take more memory than its budget: four
// times the text, or 32 MiB for a text under 8 MiB. A tree costs far more
// than its text where the elements are many and small (60 MiB of empty
// elements would take gigabytes), so such a text is refused rather than
// read; what it holds can still be streamed (streamedChildText).
class XmlTooComplex : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The most memory the tree of a text of that many bytes may take.
std::size_t treeBudgetFor(std::size_t sourceBytes);

// Parses XML text (`name` stands for it in errors) as a tree, for answers
// and templates whose elements are looked up; throws std::runtime_error
// with the parser's reason, the line number and the start of the
// offending line, or XmlTooComplex, once the tree being built outgrows its
// budget (libxml2's nodes, names, attributes and texts reckoned as they
// are made).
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
// `setAside` names is left out of the tree (and out of its budget).
XmlDoc parseLargeXml(std::string_view source, const std::string& name, const SetAsideText& setAside);

// The text of the one child element of the root with this namespace and
// local name, read as a stream, without a tree: for what must be taken
// from a text whose tree is refused. Empty where there is no such element,
// more than one, one with elements in it, or the text is not well-formed.
std::string streamedChildText(std::string_view source, std::string_view namespaceUri, std::string_view localName);

}  // namespace requests
