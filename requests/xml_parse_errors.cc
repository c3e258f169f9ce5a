/*
 * Collects the reason a libxml2 parse failed and words it for the user. During the parse,
 * keepFirstError fills a FirstError and stopAtDoctype marks the context; afterwards parseError or
 * refusalOf merges the two through settled, so the context must still exist then.
 */
#include "requests/xml_parse_errors.h"

#include <libxml/SAX2.h>

#include <sstream>

#include "codec/control_characters.h"

namespace requests {
namespace {

constexpr const char* kDoctypeRefused = "A document type declaration is not allowed.";

std::string lineOf(std::string_view source, int lineNumber) {
  std::istringstream lines{std::string(source)};
  std::string line;
  for (int i = 0; i < lineNumber && std::getline(lines, line); ++i) {
  }
  return line.substr(0, 40);
}

FirstError settled(xmlParserCtxt* ctxt, FirstError first) {
  // A noted doctype outranks whatever the parser complained of, and its line is where the parser
  // stood when it was stopped.
  if (ctxt->_private != nullptr) first = {static_cast<const char*>(ctxt->_private), xmlSAX2GetLineNumber(ctxt)};
  if (first.reason.empty()) first.reason = "The document is not well-formed.";
  return first;
}

}  // namespace

void keepFirstError(void* userData, xmlError* error) {
  auto* first = static_cast<FirstError*>(userData);
  // A non-empty reason marks the slot as taken. Warnings lie below XML_ERR_ERROR and must not fill
  // it, or they would hide the real error.
  if (!first->reason.empty() || error == nullptr || error->level < XML_ERR_ERROR) return;
  first->reason = error->message != nullptr ? error->message : "The document is not well-formed.";
  while (!first->reason.empty() && first->reason.back() == '\n') first->reason.pop_back();
  first->line = error->line;
}

void stopAtDoctype(xmlParserCtxt* ctxt) {
  ctxt->_private = const_cast<char*>(kDoctypeRefused);
  xmlStopParser(ctxt);
}

std::string parseError(xmlParserCtxt* ctxt, FirstError first, std::string_view source) {
  first = settled(ctxt, std::move(first));
  return first.reason + "\r\nLine: " + std::to_string(first.line) + "\r\n" + lineOf(source, first.line);
}

std::string refusalOf(xmlParserCtxt* ctxt, FirstError first, const std::string& path) {
  first = settled(ctxt, std::move(first));
  std::string reason = codec::controlsAsSpaces(first.reason);
  while (reason.ends_with(' ')) reason.pop_back();
  return path + ": not well-formed XML at line " + std::to_string(first.line) + ": " + reason;
}

}  // namespace requests
