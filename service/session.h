#pragma once
// What every subcommand of invoice-service works with: the configuration
// (loaded when the first request is built, so that a wrong command line is
// told before a wrong config.ini), the way to the service, the output
// streams and form, and the outcome so far.
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>

#include "journal/journal.h"
#include "requests/query_invoice_status.h"
#include "requests/xml_document.h"
#include "service/answer_json.h"
#include "service/exit_code.h"
#include "service/operations.h"
#include "service/service_call.h"
#include "state/run_state.h"

namespace service {

enum class OutputForm { Text, Json };
enum class Progress { Hidden, Shown };

// The first error answer of the service in a run: its errorCode and
// message, for --json's "error".
struct ServiceRefusal {
  std::string code;
  std::string message;
};

struct Session {
  std::string configPath;  // config.ini, or the file --config names
  std::function<ServicePoster(const RunState&)> makePoster;
  std::ostream& out;
  std::ostream& err;
  OutputForm form = OutputForm::Text;
  Progress progress = Progress::Hidden;
  ExitCode exitCode = ExitCode::Ok;
  // Filled on first use.
  std::optional<RunState> config;
  ServicePoster post;
  // How a --wait passes and tells time: the real clock where a member is
  // empty.
  requests::WaitClock waitClock = {};
  std::optional<ServiceRefusal> firstRefusal = {};
  // --json: the command's document, written when the command ends, with
  // its "error" when the command failed.
  std::optional<Json> document = {};
  // --json: a document written as it came (a listing, page by page) whose
  // top level is still open, and the text that closes what is open below
  // it. The end of the command closes it, with its "error" when the
  // command failed.
  std::optional<std::string> openDocumentTail = {};
  // The journal, opened by the commands that keep it.
  std::optional<journal::Journal> journal = {};
};

// The configuration, read from configPath on the first call. Throws
// RunRefusal when the file is missing, unreadable or wrong.
const RunState& configOf(Session& session);

// A new request of the operation, signed under the simple rule.
requests::XmlDoc newSessionRequest(Session& session, const Operation& operation);

// Sends the request once and returns the answer. An error answer is told
// on standard error in one line ("errorCode: message") and
// sets the exit code; no answer throws NoAnswer.
ServiceAnswer ask(Session& session, const Operation& operation, const requests::XmlDoc& request);

// Tells the service's error answer on standard error in one line
// ("errorCode: message (check what mends it)"), notes the first one and sets the exit code.
void tellServiceError(Session& session, const ServiceAnswer& answer);

// Keeps the JSON document for the end of the command (a document kept
// before it, or one written as it came, is finished now).
void printJson(Session& session, const Json& document);

}  // namespace service
