#pragma once
// What invoice-service --json leaves on standard output when a command
// ends: the command's own document and, when the exit code is not 0, its
// "error": {"code", "message", "exitCode"}, so that a caller reading only
// standard output still learns what went wrong.
#include <optional>
#include <string>

#include "service/answer_json.h"

namespace service {

struct JsonError {
  std::string code;     // the service's errorCode, or the program's own (USAGE, NO_ANSWER, ...)
  std::string message;
};

// The text to write (empty when there is nothing: no document and exit
// code 0). An object gets "error" beside its own keys; a list (validate's
// findings) stays as it is; no document gives {"error": ...}. Without an
// error given, the exit code's own is used.
std::string jsonEndingText(const std::optional<Json>& document, int exitCode, const std::optional<JsonError>& error);

// The end of a document written as it came (Session::openDocumentTail):
// the tail that closes what is open, the "error" member as above when the
// exit code is not 0, and the closing brace.
std::string openDocumentEndingText(const std::string& tail, int exitCode, const std::optional<JsonError>& error);

}  // namespace service
