#pragma once
// The text in which the service receives a template or an invoice, made
// in one pass over the file: libxml2 reads it as a stream of events (SAX),
// never as a tree, and each event is written out as it comes.
#include <string>

#include "codec/byte_sink.h"

namespace requests {

// Reads the file (its encoding told from byte-order mark or declaration)
// and hands `out` its text in the form the service receives, in pieces:
// - the declaration `<?xml version="1.0" encoding="UTF-8"?>` when the file
//   had one (another version keeps its number and names no encoding);
// - the markup as libxml2's serialiser writes it, in UTF-8: attributes in
//   double quotes, namespace declarations before them, empty elements as
//   `<a/>`, text that is only white space between markup dropped;
// - each top-level node on a line of its own, every line break written as
//   CR LF, the last line too.
// Throws RunRefusal, one line with the file, the line number and the
// parser's reason, when the file is missing, unreadable or not well-formed,
// or carries a document type declaration; `out` may have had a part of the
// text by then.
void streamLineForm(const std::string& path, const codec::ByteSink& out);

// The same, handing `fileBytes` the file's own bytes as the parser reads
// them: what was read is what was made into the text, with no second read
// between.
void streamLineForm(const std::string& path, const codec::ByteSink& out, const codec::ByteSink& fileBytes);

}  // namespace requests
