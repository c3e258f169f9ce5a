#include "requests/xml_document.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>

#include <climits>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "files/local_file.h"

namespace requests {
namespace {

struct ParserDeleter {
  void operator()(xmlParserCtxt* ctxt) const { xmlFreeParserCtxt(ctxt); }
};
struct BufferDeleter {
  void operator()(xmlBuffer* buffer) const { xmlBufferFree(buffer); }
};
using ParserContext = std::unique_ptr<xmlParserCtxt, ParserDeleter>;
using XmlBuffer = std::unique_ptr<xmlBuffer, BufferDeleter>;

constexpr const char* kDoctypeRefused = "A document type declaration is not allowed.";

// A document type declaration could bring in external entities or an
// entity bomb; the parse stops as soon as one begins.
void refuseDoctype(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
  auto* ctxt = static_cast<xmlParserCtxt*>(ctx);
  ctxt->_private = const_cast<char*>(kDoctypeRefused);
  xmlStopParser(ctxt);
}

void silence(void*, const char*, ...) {}

std::string lineOf(std::string_view source, int lineNumber) {
  std::istringstream lines{std::string(source)};
  std::string line;
  for (int i = 0; i < lineNumber && std::getline(lines, line); ++i) {
  }
  return line.substr(0, 40);
}

// The parser's first complaint about the document; later ones follow from it.
struct FirstError {
  std::string reason;
  int line = 0;
};

void keepFirstError(void* userData, xmlError* error) {
  auto* first = static_cast<FirstError*>(userData);
  if (!first->reason.empty() || error == nullptr || error->level < XML_ERR_ERROR) return;
  first->reason = error->message != nullptr ? error->message : "The document is not well-formed.";
  while (!first->reason.empty() && first->reason.back() == '\n') first->reason.pop_back();
  first->line = error->line;
}

std::string parseError(xmlParserCtxt* ctxt, FirstError first, std::string_view source) {
  if (ctxt->_private != nullptr) first = {static_cast<const char*>(ctxt->_private), xmlSAX2GetLineNumber(ctxt)};
  if (first.reason.empty()) first.reason = "The document is not well-formed.";
  return first.reason + "\r\nLine: " + std::to_string(first.line) + "\r\n" + lineOf(source, first.line);
}

bool isBlankText(const xmlNode* node) {
  if (node->type != XML_TEXT_NODE || node->content == nullptr) return false;
  for (const xmlChar* c = node->content; *c != 0; ++c) {
    if (*c != ' ' && *c != '\t' && *c != '\n' && *c != '\r') return false;
  }
  return true;
}

void dropBlankText(xmlNode* node) {
  for (xmlNode* child = node->children; child != nullptr;) {
    xmlNode* next = child->next;
    if (isBlankText(child)) {
      xmlUnlinkNode(child);
      xmlFreeNode(child);
    } else if (child->type == XML_ELEMENT_NODE) {
      dropBlankText(child);
    }
    child = next;
  }
}

std::string serialize(xmlDoc* doc) {
  XmlBuffer buffer(xmlBufferCreate());
  if (!buffer) throw std::runtime_error("out of memory");
  xmlSaveCtxt* save = xmlSaveToBuffer(buffer.get(), "UTF-8", XML_SAVE_NO_DECL);
  if (save == nullptr) throw std::runtime_error("out of memory");
  xmlSaveDoc(save, doc);
  xmlSaveClose(save);
  std::string text;
  // standalone is -1 exactly when the file had no XML declaration.
  if (doc->standalone != -1) {
    const char* version = doc->version != nullptr ? reinterpret_cast<const char*>(doc->version) : "1.0";
    text = std::string("<?xml version=\"") + version + "\"?>\n";
  }
  text.append(reinterpret_cast<const char*>(xmlBufferContent(buffer.get())),
              static_cast<std::size_t>(xmlBufferLength(buffer.get())));
  return text;
}

}  // namespace

void initXmlLibrary() {
  xmlInitParser();
  xmlSetGenericErrorFunc(nullptr, silence);
}

XmlDoc parseXml(std::string_view source, const std::string& name) {
  if (source.size() > static_cast<std::size_t>(INT_MAX)) throw std::runtime_error(name + " is too large");
  ParserContext ctxt(xmlNewParserCtxt());
  if (!ctxt) throw std::runtime_error("The XML parser is not available.");
  ctxt->sax->internalSubset = refuseDoctype;
  FirstError first;
  xmlSetStructuredErrorFunc(&first, keepFirstError);
  XmlDoc doc(xmlCtxtReadMemory(ctxt.get(), source.data(), static_cast<int>(source.size()), name.c_str(), nullptr,
                               XML_PARSE_NONET));
  xmlSetStructuredErrorFunc(nullptr, nullptr);
  if (!doc || ctxt->_private != nullptr || doc->intSubset != nullptr || doc->extSubset != nullptr) {
    throw std::runtime_error(parseError(ctxt.get(), first, source));
  }
  return doc;
}

std::string loadAndSerialize(const std::string& path) {
  XmlDoc doc;
  {
    // The file's bytes go as soon as the document holds them.
    const std::optional<std::string> source = files::readLocalFile(path);
    if (!source) throw std::runtime_error("The system cannot locate the object specified.\r\nLine: 0\r\n" + path);
    doc = parseXml(*source, path);
  }
  dropBlankText(reinterpret_cast<xmlNode*>(doc.get()));
  return serialize(doc.get());
}

}  // namespace requests
