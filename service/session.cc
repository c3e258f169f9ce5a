/*
 * Carries a command's shared state from configuration to answer. The configuration and the poster
 * are made on first use and kept in the Session, so later requests reuse them. ask sends a request
 * and passes an error answer to tellServiceError, while printJson holds back the newest document
 * until another follows or the command ends.
 */
#include "service/session.h"

#include <ostream>

#include "codec/control_characters.h"
#include "files/config_file.h"
#include "platform/local_file.h"
#include "requests/service_error_hints.h"
#include "service/service_request.h"
#include "state/run_refusal.h"

namespace service {

const RunState& configOf(Session& session) {
  if (session.config) return *session.config;
  const std::optional<std::string> bytes = platform::readLocalFile(session.configPath);
  if (!bytes) {
    throw RunRefusal(session.configPath + " is not there: it holds the technical user's credentials (see config.ini.example); nothing was sent");
  }
  RunState config;
  files::loadConfig(config, *bytes);
  files::checkUser(config, session.configPath);
  // Stored only once loading and checking have passed: if either throws, the session stays without
  // a configuration and the next call reads the file again.
  session.config = std::move(config);
  return *session.config;
}

requests::XmlDoc newSessionRequest(Session& session, const Operation& operation) {
  return newRequest(configOf(session), operation, newRequestStamp());
}

ServiceAnswer ask(Session& session, const Operation& operation, const requests::XmlDoc& request) {
  if (!session.post) session.post = session.makePoster(configOf(session));
  ServiceAnswer answer = exchange(session.post, operation, requestText(request));
  if (!answer.ok) tellServiceError(session, answer);
  return answer;
}

void tellServiceError(Session& session, const ServiceAnswer& answer) {
  const std::string_view hint = requests::serviceErrorHint(answer.errorCode);
  session.err << codec::terminalText(answer.errorCode) << (answer.message.empty() ? "" : ": ")
              << codec::terminalText(answer.message) << (hint.empty() ? "" : " (check ") << hint
              << (hint.empty() ? "" : ")") << "\n";
  // Combined with the code so far, so that an earlier, graver outcome is not overwritten.
  session.exitCode = graver(session.exitCode, ExitCode::ServiceError);
  if (!session.firstRefusal) session.firstRefusal = ServiceRefusal{answer.errorCode, answer.message};
}

void printJson(Session& session, const Json& document) {
  // An open document is closed before the kept one is written, and only then does the new one take
  // its place.
  if (session.openDocumentTail) session.out << *session.openDocumentTail << "\n}\n";
  session.openDocumentTail.reset();
  if (session.document) session.out << jsonText(*session.document) << "\n";
  session.document = document;
}

}  // namespace service
