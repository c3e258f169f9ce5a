#include "requests/xml_document.h"

#include <libxml/SAX2.h>
#include <libxml/encoding.h>
#include <libxml/parser.h>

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
  const int options = ctxt->options;
  ctxt->options |= XML_PARSE_HUGE;
  xmlSAX2Characters(ctx, text, length);
  ctxt->options = options;
}

// A CDATA section stays in the tree, as it is seldom large.
void keepCdata(void* ctx, const xmlChar* text, int length) {
  keepSetAside(static_cast<xmlParserCtxt*>(ctx), text, length);
  xmlSAX2CDataBlock(ctx, text, length);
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

XmlDoc parseLargeXml(std::string_view source, const std::string& name, const SetAsideText& setAside) {
  if (source.size() > static_cast<std::size_t>(INT_MAX)) throw std::runtime_error(name + " is too large");
  LargeParse parse{setAside};
  ParserContext ctxt(xmlNewParserCtxt());
  if (!ctxt) throw std::runtime_error("The XML parser is not available.");
  ctxt->sax->internalSubset = stopLargeAtDoctype;
  ctxt->sax->characters = keepOrDropCharacters;
  ctxt->sax->ignorableWhitespace = keepOrDropCharacters;
  ctxt->sax->cdataBlock = keepCdata;
  FirstError first;
  SourceReader reader{source};
  xmlSetStructuredErrorFunc(&first, keepFirstError);
  currentLargeParse = &parse;
  XmlDoc doc(xmlCtxtReadIO(ctxt.get(), readSource, nullptr, &reader, name.c_str(), nullptr, XML_PARSE_NONET));
  currentLargeParse = nullptr;
  xmlSetStructuredErrorFunc(nullptr, nullptr);
  if (parse.doctype) stopAtDoctype(ctxt.get());
  if (!doc || !ctxt->wellFormed || parse.doctype || doc->intSubset != nullptr) {
    throw std::runtime_error(parseError(ctxt.get(), first, source));
  }
  return doc;
}

}  // namespace requests
