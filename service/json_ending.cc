/*
 * Builds the last text of a --json run: jsonEndingText for a document still held in memory,
 * openDocumentEndingText for one whose beginning is already written. Both take the error member
 * from errorJson, which falls back on the exit code's own wording.
 */
#include "service/json_ending.h"

namespace service {
namespace {

JsonError errorOfExitCode(int exitCode) {
  switch (exitCode) {
    case 1:
      return {"SERVICE_ERROR", "the service answered with an error, an index is ABORTED or not yet DONE, or a number was not found"};
    case 2:
      return {"USAGE", "wrong usage: nothing was sent"};
    case 4:
      return {"OUTCOME_UNKNOWN",
              "a request was sent and the service's answer did not come back: run invoice-service find before sending it again"};
    default:
      return {"FAILURE", "the command could not be finished; standard error says where"};
  }
}

Json errorJson(int exitCode, const std::optional<JsonError>& error) {
  const JsonError told = error ? *error : errorOfExitCode(exitCode);
  return {{"code", told.code}, {"message", told.message}, {"exitCode", exitCode}};
}

}  // namespace

std::string jsonEndingText(const std::optional<Json>& document, int exitCode, const std::optional<JsonError>& error) {
  if (exitCode == 0) return document ? jsonText(*document) + "\n" : std::string();
  if (document && document->is_array()) return jsonText(*document) + "\n";
  // Only an object can take the "error" key, so a document of another kind, such as a bare string,
  // gives way to an empty object.
  Json ending = document && document->is_object() ? *document : Json::object();
  ending["error"] = errorJson(exitCode, error);
  return jsonText(ending) + "\n";
}

std::string openDocumentEndingText(const std::string& tail, int exitCode, const std::optional<JsonError>& error) {
  std::string text = tail;
  if (exitCode != 0) {
    // The leading comma relies on the open object already holding a member.
    text += ",\n  \"error\": ";
    appendJsonText(text, errorJson(exitCode, error), 1);
  }
  return text + "\n}\n";
}

}  // namespace service
