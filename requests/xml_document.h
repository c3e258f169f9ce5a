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

// Parses the file (its encoding detected from byte-order mark or
// declaration) and serialises the document back to UTF-8 text: the
// declaration `<?xml version="V"?>` when the file had one, without
// encoding or standalone attribute; text that is only white space between
// elements dropped; each top-level node on a line of its own; every line
// break (CR LF, lone CR, lone LF) written as CR LF and the last line ending
// in CR LF too. Throws RunRefusal, one line with the file, the line number
// and the parser's reason, when the file is missing, unreadable or not
// well-formed, or carries a document type declaration.
std::string loadInLineForm(const std::string& path);

// Parses XML text under the same rules (`name` stands for it in errors);
// throws std::runtime_error with the parser's reason, the line number and
// the start of the offending line.
XmlDoc parseXml(std::string_view source, const std::string& name);

}  // namespace requests
