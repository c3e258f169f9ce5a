#include "requests/xml_document.h"

#include <libxml/SAX2.h>
#include <libxml/encoding.h>
#include <libxml/parser.h>
#include <libxml/xmlreader.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "codec/utf8.h"
#include "codec/windows1250.h"
#include "requests/xml_parse_errors.h"

namespace requests {
namespace {

struct ParserDeleter {
  void operator()(xmlParserCtxt* ctxt) const { xmlFreeParserCtxt(ctxt); }
};
using ParserContext = std::unique_ptr<xmlParserCtxt, ParserDeleter>;

void refuseDoctype(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
  stopAtDoctype(static_cast<xmlParserCtxt*>(ctx));
}

void silence(void*, const char*, ...) {}

// What a tree costs as libxml2 2.9 builds it on a 64-bit system, the
// allocator's own bytes included: an element's node (120 bytes) and its
// name in the parser's dictionary; a text, comment or CDATA node; an
// attribute's node and the text node of its value; a namespace
// declaration. A text's bytes count twice: read in pieces, it is joined
// in a buffer that doubles as it grows.
constexpr std::size_t kElementCost = 184;
constexpr std::size_t kTextNodeCost = 136;
constexpr std::size_t kAttributeCost = 272;
constexpr std::size_t kNamespaceCost = 96;
constexpr std::size_t kTextCostFactor = 2;

constexpr std::size_t kTreeBudgetFactor = 4;
constexpr std::size_t kSmallestTreeBudget = 32u << 20;

// The budget of the parse under way on this thread, which its handlers
// charge as they build the tree; none outside a parse.
struct TreeBudget {
  std::size_t left;
  bool exceeded = false;
};
thread_local TreeBudget* currentBudget = nullptr;

class BudgetInForce {
 public:
  explicit BudgetInForce(TreeBudget& budget) { currentBudget = &budget; }
  ~BudgetInForce() { currentBudget = nullptr; }
  BudgetInForce(const BudgetInForce&) = delete;
  BudgetInForce& operator=(const BudgetInForce&) = delete;
};

// Charges what a step of the tree costs; the parse stops once the budget
// is spent.
void charge(xmlParserCtxt* ctxt, std::size_t bytes) {
  TreeBudget* budget = currentBudget;
  if (budget == nullptr || budget->exceeded) return;
  if (bytes <= budget->left) {
    budget->left -= bytes;
    return;
  }
  budget->exceeded = true;
  xmlStopParser(ctxt);
}

// Whether text goes onto the text node last made, rather than a new one.
bool extendsText(const xmlParserCtxt* ctxt) {
  const xmlNode* last = ctxt->node != nullptr ? ctxt->node->last : nullptr;
  return last != nullptr && last->type == XML_TEXT_NODE;
}

std::size_t textCost(const xmlParserCtxt* ctxt, int length) {
  return (extendsText(ctxt) ? 0 : kTextNodeCost) + kTextCostFactor * static_cast<std::size_t>(std::max(length, 0));
}

void chargedStartElement(void* ctx, const xmlChar* localName, const xmlChar* prefix, const xmlChar* uri,
                         int namespaceCount, const xmlChar** namespaces, int attributeCount, int defaulted,
                         const xmlChar** attributes) {
  std::size_t cost = kElementCost;
  for (int i = 0; i < namespaceCount; ++i) {
    const xmlChar* href = namespaces[2 * i + 1];
    cost += kNamespaceCost + (href != nullptr ? static_cast<std::size_t>(xmlStrlen(href)) : 0);
  }
  // Five pointers an attribute: local name, prefix, URI, value, value's end.
  for (int i = 0; i < attributeCount; ++i) {
    cost += kAttributeCost + kTextCostFactor * static_cast<std::size_t>(attributes[5 * i + 4] - attributes[5 * i + 3]);
  }
  charge(static_cast<xmlParserCtxt*>(ctx), cost);
  xmlSAX2StartElementNs(ctx, localName, prefix, uri, namespaceCount, namespaces, attributeCount, defaulted, attributes);
}

void chargedCharacters(void* ctx, const xmlChar* text, int length) {
  charge(static_cast<xmlParserCtxt*>(ctx), textCost(static_cast<xmlParserCtxt*>(ctx), length));
  xmlSAX2Characters(ctx, text, length);
}

void chargedCdata(void* ctx, const xmlChar* text, int length) {
  charge(static_cast<xmlParserCtxt*>(ctx), kTextNodeCost + kTextCostFactor * static_cast<std::size_t>(std::max(length, 0)));
  xmlSAX2CDataBlock(ctx, text, length);
}

void chargedComment(void* ctx, const xmlChar* text) {
  charge(static_cast<xmlParserCtxt*>(ctx), kTextNodeCost + static_cast<std::size_t>(xmlStrlen(text)));
  xmlSAX2Comment(ctx, text);
}

void chargedInstruction(void* ctx, const xmlChar* target, const xmlChar* data) {
  charge(static_cast<xmlParserCtxt*>(ctx),
         kTextNodeCost + static_cast<std::size_t>(xmlStrlen(target)) + static_cast<std::size_t>(xmlStrlen(data)));
  xmlSAX2ProcessingInstruction(ctx, target, data);
}

// Every handler that adds to the tree, charging it first.
void chargeTheTree(xmlSAXHandler& sax) {
  sax.startElementNs = chargedStartElement;
  sax.characters = chargedCharacters;
  sax.ignorableWhitespace = chargedCharacters;
  sax.cdataBlock = chargedCdata;
  sax.comment = chargedComment;
  sax.processingInstruction = chargedInstruction;
}

[[noreturn]] void refuseAsTooComplex(const std::string& name) {
  throw XmlTooComplex(name + " is too complex to read: its tree would take more than four times its size");
}

// What a large parse sets aside, and whether it met a document type
// declaration. The handlers get the parser's context as their user data;
// they reach the parse under way through this thread's pointer to it.
struct LargeParse {
  const SetAsideText& setAside;
  bool doctype = false;
};
thread_local LargeParse* currentLargeParse = nullptr;

bool isSetAside(const xmlNode* node, std::string_view localName) {
  return node != nullptr && node->type == XML_ELEMENT_NODE && !localName.empty() &&
         std::string_view(reinterpret_cast<const char*>(node->name)) == localName;
}

// Hands a piece of text to `keep` for each set-aside element it lies in
// (the element it is in, and those around that).
void keepSetAside(const xmlParserCtxt* ctxt, const xmlChar* text, int length) {
  if (currentLargeParse == nullptr || !currentLargeParse->setAside.keep) return;
  const SetAsideText& setAside = currentLargeParse->setAside;
  const std::string_view piece(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length));
  for (const xmlNode* n = ctxt->node; n != nullptr && n->type == XML_ELEMENT_NODE; n = n->parent) {
    if (isSetAside(n, setAside.localName)) setAside.keep(n, piece);
  }
}

// Read a piece at a time, a long text comes in many pieces, which libxml2
// joins into one text node only up to 10 MB without XML_PARSE_HUGE (read
// from its own copy, a text with no markup or references in it came
// whole, of any length). The option is set for the joining alone, so that
// the parse keeps its other limits (depth, name length).
void keepOrDropCharacters(void* ctx, const xmlChar* text, int length) {
  auto* ctxt = static_cast<xmlParserCtxt*>(ctx);
  keepSetAside(ctxt, text, length);
  if (currentLargeParse != nullptr && isSetAside(ctxt->node, currentLargeParse->setAside.localName)) return;
  charge(ctxt, textCost(ctxt, length));
  const int options = ctxt->options;
  ctxt->options |= XML_PARSE_HUGE;
  xmlSAX2Characters(ctx, text, length);
  ctxt->options = options;
}

// A CDATA section stays in the tree, as it is seldom large.
void keepCdata(void* ctx, const xmlChar* text, int length) {
  keepSetAside(static_cast<xmlParserCtxt*>(ctx), text, length);
  chargedCdata(ctx, text, length);
}

void stopLargeAtDoctype(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
  if (currentLargeParse != nullptr) currentLargeParse->doctype = true;
  xmlStopParser(static_cast<xmlParserCtxt*>(ctx));
}

// The source handed to libxml2 as it asks for it, a few kilobytes at a
// time: the parser's buffer stays that small, where xmlCtxtReadMemory
// would copy the whole text first. (A buffer over the source itself,
// xmlParserInputBufferCreateStatic, loses the parser's place in libxml2
// 2.9 when it nears the end, and cannot be converted from another
// encoding.)
struct SourceReader {
  std::string_view rest;
};

int readSource(void* context, char* buffer, int length) {
  auto* reader = static_cast<SourceReader*>(context);
  const std::size_t n = std::min(reader->rest.size(), static_cast<std::size_t>(std::max(length, 0)));
  std::memcpy(buffer, reader->rest.data(), n);
  reader->rest.remove_prefix(n);
  return static_cast<int>(n);
}

// libxml2's converter from windows-1250, from the program's own table, so
// that a template or invoice in that code page reads the same on every
// platform (libxml2 without iconv, as on Windows, has none). It converts as
// much as fits and says how much it took and gave. Nothing is ever written
// in windows-1250, so there is no converter to it.
int windows1250ToUtf8Chunk(unsigned char* out, int* outLength, const unsigned char* in, int* inLength) {
  int taken = 0;
  int given = 0;
  std::string utf8;
  for (; taken < *inLength; ++taken) {
    utf8.clear();
    codec::appendUtf8(utf8, codec::windows1250Character(in[taken]));
    if (given + static_cast<int>(utf8.size()) > *outLength) break;
    std::memcpy(out + given, utf8.data(), utf8.size());
    given += static_cast<int>(utf8.size());
  }
  *inLength = taken;
  *outLength = given;
  return given;
}

}  // namespace

void initXmlLibrary() {
  xmlInitParser();
  xmlSetGenericErrorFunc(nullptr, silence);
  xmlNewCharEncodingHandler("WINDOWS-1250", windows1250ToUtf8Chunk, nullptr);
  xmlAddEncodingAlias("WINDOWS-1250", "CP1250");
}

std::size_t treeBudgetFor(std::size_t sourceBytes) {
  return std::max(kTreeBudgetFactor * sourceBytes, kSmallestTreeBudget);
}

XmlDoc parseXml(std::string_view source, const std::string& name) {
  if (source.size() > static_cast<std::size_t>(INT_MAX)) throw std::runtime_error(name + " is too large");
  ParserContext ctxt(xmlNewParserCtxt());
  if (!ctxt) throw std::runtime_error("The XML parser is not available.");
  ctxt->sax->internalSubset = refuseDoctype;
  chargeTheTree(*ctxt->sax);
  FirstError first;
  TreeBudget budget{treeBudgetFor(source.size())};
  xmlSetStructuredErrorFunc(&first, keepFirstError);
  XmlDoc doc;
  {
    const BudgetInForce inForce(budget);
    doc.reset(xmlCtxtReadMemory(ctxt.get(), source.data(), static_cast<int>(source.size()), name.c_str(), nullptr,
                                XML_PARSE_NONET));
  }
  xmlSetStructuredErrorFunc(nullptr, nullptr);
  if (budget.exceeded) refuseAsTooComplex(name);
  if (!doc || ctxt->_private != nullptr || doc->intSubset != nullptr || doc->extSubset != nullptr) {
    throw std::runtime_error(parseError(ctxt.get(), first, source));
  }
  return doc;
}

XmlDoc parseLargeXml(std::string_view source, const std::string& name, const SetAsideText& setAside) {
  if (source.size() > static_cast<std::size_t>(INT_MAX)) throw std::runtime_error(name + " is too large");
  LargeParse parse{setAside};
  ParserContext ctxt(xmlNewParserCtxt());
  if (!ctxt) throw std::runtime_error("The XML parser is not available.");
  ctxt->sax->internalSubset = stopLargeAtDoctype;
  chargeTheTree(*ctxt->sax);
  ctxt->sax->characters = keepOrDropCharacters;
  ctxt->sax->ignorableWhitespace = keepOrDropCharacters;
  ctxt->sax->cdataBlock = keepCdata;
  FirstError first;
  SourceReader reader{source};
  TreeBudget budget{treeBudgetFor(source.size())};
  xmlSetStructuredErrorFunc(&first, keepFirstError);
  currentLargeParse = &parse;
  XmlDoc doc;
  {
    const BudgetInForce inForce(budget);
    doc.reset(xmlCtxtReadIO(ctxt.get(), readSource, nullptr, &reader, name.c_str(), nullptr, XML_PARSE_NONET));
  }
  currentLargeParse = nullptr;
  xmlSetStructuredErrorFunc(nullptr, nullptr);
  if (budget.exceeded) refuseAsTooComplex(name);
  if (parse.doctype) stopAtDoctype(ctxt.get());
  if (!doc || !ctxt->wellFormed || parse.doctype || doc->intSubset != nullptr) {
    throw std::runtime_error(parseError(ctxt.get(), first, source));
  }
  return doc;
}

namespace {

struct ReaderDeleter {
  void operator()(xmlTextReader* reader) const { xmlFreeTextReader(reader); }
};

std::string_view viewOf(const xmlChar* text) {
  return text == nullptr ? std::string_view() : std::string_view(reinterpret_cast<const char*>(text));
}

}  // namespace

std::string streamedChildText(std::string_view source, std::string_view namespaceUri, std::string_view localName) {
  if (source.size() > static_cast<std::size_t>(INT_MAX)) return {};
  const std::unique_ptr<xmlTextReader, ReaderDeleter> reader(
      xmlReaderForMemory(source.data(), static_cast<int>(source.size()), "answer", nullptr, XML_PARSE_NONET));
  if (!reader) return {};
  xmlTextReader* r = reader.get();
  int found = 0;
  bool elementInside = false;
  bool inside = false;  // within the element looked for
  std::string text;
  int step = 0;
  while ((step = xmlTextReaderRead(r)) == 1) {
    const int depth = xmlTextReaderDepth(r);
    const int type = xmlTextReaderNodeType(r);
    if (type == XML_READER_TYPE_DOCUMENT_TYPE) return {};
    if (depth == 1 && type == XML_READER_TYPE_ELEMENT) {
      inside = viewOf(xmlTextReaderConstLocalName(r)) == localName &&
               viewOf(xmlTextReaderConstNamespaceUri(r)) == namespaceUri;
      if (inside) ++found;
      if (inside && xmlTextReaderIsEmptyElement(r) == 1) inside = false;
      continue;
    }
    if (depth <= 1) {
      inside = false;
      continue;
    }
    if (!inside) continue;
    if (type == XML_READER_TYPE_ELEMENT) elementInside = true;
    if (depth == 2 && (type == XML_READER_TYPE_TEXT || type == XML_READER_TYPE_CDATA ||
                       type == XML_READER_TYPE_SIGNIFICANT_WHITESPACE || type == XML_READER_TYPE_WHITESPACE)) {
      text += viewOf(xmlTextReaderConstValue(r));
    }
  }
  if (step != 0 || found != 1 || elementInside) return {};
  return text;
}

}  // namespace requests
