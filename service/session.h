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

// Writes the JSON document to standard output.
void printJson(Session& session, const Json& document);

}  // namespace service
