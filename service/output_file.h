#pragma once
// The files a subcommand writes (an invoice, the originals of a
// transaction): each replaced whole or left as it was, never torn.
#include <string>
#include <string_view>

namespace service {

// Throws RunRefusal when the file could not be written, by the rules of
// writeOutputFile: asked before anything is sent, so that an answer is
// never fetched only to be lost.
void checkOutputWritable(const std::string& path);

// Makes the folder that files are to be written into (one level, as mkdir
// does) unless it is there; throws RunRefusal naming it when it cannot be:
// asked before anything is sent.
void makeOutputDirectory(const std::string& directory);

// Writes the bytes as the whole file: a link the user may follow is
// followed, an existing file keeps its mode, a new one is readable by its
// owner only. Throws RunRefusal with the path and the reason.
void writeOutputFile(const std::string& path, std::string_view bytes);

// DIR/NAME, with the separator both platforms take.
std::string pathIn(const std::string& directory, const std::string& name);

}  // namespace service
