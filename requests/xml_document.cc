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

// What a large parse leaves out, and whether it met a document type
// declaration. The handlers get the parser's context as their user data;
// they reach the parse under way through this thread's pointer to it.
struct LargeParse {
  std::string_view droppedText;
  bool doctype = false;
};
thread_local LargeParse* currentLargeParse = nullptr;

void keepOrDropCharacters(void* ctx, const xmlChar* text, int length) {
  auto* ctxt = static_cast<xmlParserCtxt*>(ctx);
  const xmlNode* node = ctxt->node;
  if (node != nullptr && currentLargeParse != nullptr && !currentLargeParse->droppedText.empty() &&
      std::string_view(reinterpret_cast<const char*>(node->name)) == currentLargeParse->droppedText) {
    return;
  }
  xmlSAX2Characters(ctx, text, length);
}

void stopLargeAtDoctype(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
  if (currentLargeParse != nullptr) currentLargeParse->doctype = true;
  xmlStopParser(static_cast<xmlParserCtxt*>(ctx));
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

XmlDoc parseLargeXml(std::string_view source, const std::string& name, std::string_view droppedText) {
  if (source.size() > static_cast<std::size_t>(INT_MAX)) throw std::runtime_error(name + " is too large");
  LargeParse parse{droppedText};
  ParserContext ctxt(xmlNewParserCtxt());
  if (!ctxt) throw std::runtime_error("The XML parser is not available.");
  ctxt->sax->internalSubset = stopLargeAtDoctype;
  ctxt->sax->characters = keepOrDropCharacters;
  ctxt->sax->ignorableWhitespace = keepOrDropCharacters;
  FirstError first;
  xmlSetStructuredErrorFunc(&first, keepFirstError);
  currentLargeParse = &parse;
  XmlDoc doc(xmlCtxtReadMemory(ctxt.get(), source.data(), static_cast<int>(source.size()), name.c_str(), nullptr,
                               XML_PARSE_NONET));
  currentLargeParse = nullptr;
  xmlSetStructuredErrorFunc(nullptr, nullptr);
  if (parse.doctype) stopAtDoctype(ctxt.get());
  if (!doc || !ctxt->wellFormed || parse.doctype || doc->intSubset != nullptr) {
    throw std::runtime_error(parseError(ctxt.get(), first, source));
  }
  return doc;
}

}  // namespace requests
