#pragma once
// How a parse of a template, an invoice or an answer is watched and, when
// it fails, explained: the parser's first complaint, with its line.
#include <libxml/parser.h>

#include <string>
#include <string_view>

namespace requests {

// The parser's first complaint about the document; later ones follow from it.
struct FirstError {
  std::string reason;
  int line = 0;
};

// A structured error handler that keeps the first complaint in the
// FirstError that `userData` points to.
void keepFirstError(void* userData, xmlError* error);

// A document type declaration could bring in external entities or an
// entity bomb: the parse is stopped as soon as one begins, with this
// reason noted in the context's _private field.
void stopAtDoctype(xmlParserCtxt* ctxt);

// A local file's parse error in one line: which file, where, and why.
std::string refusalOf(xmlParserCtxt* ctxt, FirstError first, const std::string& path);

// A parse error of a text in memory: the reason, the line number and the
// start of the offending line.
std::string parseError(xmlParserCtxt* ctxt, FirstError first, std::string_view source);

}  // namespace requests
