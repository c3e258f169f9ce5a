/*
 * Turns a command line into one exit code. The global options are taken out first, what remains
 * names a subcommand, and that subcommand runs against a session built from the options and the
 * streams. Wrong usage and failures travel as exceptions to the outermost function, which turns
 * them into a message and a code. That function also owns the JsonEnd, which outlives the session,
 * so the JSON ending can still be written after a throw.
 */
#include "app/service_program.h"

#include <algorithm>
#include <ostream>

#include "app/command_line.h"
#include "app/service_commands.h"
#include "codec/control_characters.h"
#include "files/config_file.h"
#include "service/exit_code.h"
#include "service/invoice_content.h"
#include "service/json_ending.h"
#include "service/service_call.h"
#include "service/session.h"
#include "service/usage_error.h"
#include "requests/xml_document.h"
#include "state/run_refusal.h"

namespace app {
namespace {

using service::ExitCode;

// Appended to the general usage and to the help of each subcommand, so the wording has to hold for
// them all. The numbers must agree with the values of service::ExitCode, which are cast to int
// below.
constexpr const char* kExitCodes =
    "Exit status:\n"
    "  0  every request was answered with funcCode OK (also when nothing matched)\n"
    "  1  the service answered with an error: errorCode and message on standard error;\n"
    "     submit and annul --wait: an index ABORTED; find: a number not found\n"
    "  2  wrong usage: nothing was sent\n"
    "  3  no answer (connection, TLS, time-out) or a local failure (config.ini, an output file)\n"
    "  4  outcome unknown: a submission or annulment was sent and its answer did not come back; the\n"
    "     service may have taken it: run invoice-service find before sending it again; submit and annul\n"
    "     --wait: an index not yet final when the wait ended: run invoice-service status later, as a line\n"
    "     names it\n";

// Ends with a line break but no blank line, because usageText goes on with the --help line
// directly below it; subcommandHelp adds the blank line itself.
constexpr const char* kGlobalOptions =
    "Options, before or after the subcommand:\n"
    "  --json         one JSON document on standard output, named by the service's elements\n"
    "  --config FILE  the configuration (default: config.ini in the working directory)\n";

std::string usageText() {
  std::string text =
      "usage: invoice-service [--json] [--config FILE] SUBCOMMAND [ARGUMENTS]\n"
      "Asks the Online Invoice service (interface 3.0) with the credentials of config.ini.\n\n"
      "Subcommands:\n";
  // Walks the same table that subcommandNamed searches, so a subcommand that can be run is also
  // listed.
  for (const service::Subcommand& subcommand : serviceSubcommands()) {
    text += "  " + std::string(subcommand.name) + " " + std::string(subcommand.synopsis) + "\n";
  }
  text += "\n" + std::string(kGlobalOptions) + "  --help, --version\n" +
          "Each subcommand explains itself: invoice-service SUBCOMMAND --help\n\n" + kExitCodes;
  return text;
}

std::string subcommandHelp(const service::Subcommand& subcommand) {
  return "usage: invoice-service " + std::string(subcommand.name) + " " + std::string(subcommand.synopsis) + "\n" +
         std::string(subcommand.help) + "\n" + kGlobalOptions + "\n" + kExitCodes;
}

// The command line with the global options taken out.
struct GlobalOptions {
  service::OutputForm form = service::OutputForm::Text;
  std::string configPath = files::kConfigPath;
  bool help = false;
  // In the order given: the subcommand's name, then its own arguments. A "--" stays in it, with
  // what follows.
  std::vector<std::string> rest;
};

// Global options may stand on either side of the subcommand: "--json find --config a.ini X" gives
// Json, "a.ini" and the rest "find X". An option unknown here is no error yet; it goes to the
// rest, to be judged by run or by the subcommand's parser.
GlobalOptions globalOptionsOf(const std::vector<std::string>& arguments) {
  GlobalOptions global;
  bool configGiven = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--") {
      // The "--" itself is copied too, so the subcommand's parser can see where options end; a
      // "--json" behind it is an ordinary argument.
      global.rest.insert(global.rest.end(), arguments.begin() + static_cast<std::ptrdiff_t>(i), arguments.end());
      break;
    }
    if (argument == "--json") {
      global.form = service::OutputForm::Json;
    } else if (argument == "--help" || argument == "-h") {
      global.help = true;
    } else if (argument == "--config" || argument.starts_with("--config=")) {
      // Asked before the value is read and for both spellings, so "--config a --config=b" is
      // refused rather than the last one winning.
      if (configGiven) throw service::UsageError("--config is given twice");
      configGiven = true;
      if (argument == "--config") {
        if (i + 1 >= arguments.size()) throw service::UsageError("--config needs a file name");
        // Steps over the value, which would otherwise be read again as an argument of its own.
        global.configPath = arguments[++i];
      } else {
        // "--config=" has 9 characters, so "--config=a.ini" leaves "a.ini".
        global.configPath = argument.substr(9);
      }
      // Catches "--config=" with nothing behind it as well as an empty argument after "--config".
      if (global.configPath.empty()) throw service::UsageError("--config needs a file name");
    } else {
      global.rest.push_back(argument);
    }
  }
  return global;
}

// Matches the whole name only and returns null when there is none. The pointer leads into the
// static list of serviceSubcommands, so it stays valid after the call.
const service::Subcommand* subcommandNamed(const std::string& name) {
  const auto& all = serviceSubcommands();
  const auto found = std::find_if(all.begin(), all.end(), [&](const service::Subcommand& s) { return s.name == name; });
  return found != all.end() ? &*found : nullptr;
}

// What --json ends with, kept from the session however the command ends.
struct JsonEnd {
  std::optional<service::Json> document;
  // When set, the ending is made from this and `document` is not used.
  std::optional<std::string> openDocumentTail;
  std::optional<service::JsonError> error;
};

// Moves the document and the tail out of the session, so it belongs at the very end of a command,
// after the last use of either.
void keepJsonEnd(service::Session& session, JsonEnd& end) {
  end.document = std::move(session.document);
  end.openDocumentTail = std::move(session.openDocumentTail);
  if (session.firstRefusal) end.error = service::JsonError{session.firstRefusal->code, session.firstRefusal->message};
}

// Returns a code only for a run that came to its own end; wrong usage and failures leave as
// exceptions, for the caller to turn into codes.
int run(const std::vector<std::string>& arguments, const ServiceStreams& streams, JsonEnd& end) {
  const GlobalOptions global = globalOptionsOf(arguments);
  if (global.rest.empty()) {
    if (!global.help) throw service::UsageError("no subcommand given (see invoice-service --help)");
    streams.out << usageText();
    return 0;
  }
  if (global.rest.front() == "--version") {
    // The global options are already gone from the rest, so "--json --version" passes while
    // "--version find" is refused.
    if (global.rest.size() > 1 || global.help) throw service::UsageError("--version takes nothing else");
    streams.out << versionText("invoice-service");
    return 0;
  }
  // Looks at the first word only; options after the subcommand's name are left to its parser. A
  // leading "--" is refused here too.
  if (global.rest.front().starts_with("-")) {
    throw service::UsageError("unknown option \"" + codec::terminalText(global.rest.front()) +
                              "\" (see invoice-service --help)");
  }
  const service::Subcommand* subcommand = subcommandNamed(global.rest.front());
  if (subcommand == nullptr) {
    throw service::UsageError("unknown subcommand \"" + codec::terminalText(global.rest.front()) +
                              "\" (see invoice-service --help)");
  }
  // Answered before the arguments are parsed, so help can be had without giving what the
  // subcommand requires.
  if (global.help) {
    streams.out << subcommandHelp(*subcommand);
    return 0;
  }
  // Leaves out the subcommand's name. The span looks into global.rest, which has to live as long
  // as the parsed arguments may refer to it.
  const service::ParsedArguments parsed =
      service::parseArguments(*subcommand, std::span(global.rest).subspan(1));
  // The values are matched to the members of Session by position, so a member added or moved there
  // needs the same change here. The exit code starts as Ok, and the subcommand reports another
  // through the session.
  service::Session session{global.configPath, streams.makePoster, streams.out, streams.err, global.form,
                           streams.errIsTerminal ? service::Progress::Shown : service::Progress::Hidden,
                           ExitCode::Ok, std::nullopt, {}, streams.waitClock, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
  try {
    subcommand->run(session, parsed);
  } catch (...) {
    // The session ends with this function, so what it has gathered is handed over before the
    // exception goes on.
    keepJsonEnd(session, end);
    throw;
  }
  keepJsonEnd(session, end);
  return static_cast<int>(session.exitCode);
}

// --json anywhere before "--", told before the options are read, so that
// a wrong command line is answered in JSON too.
bool jsonAsked(const std::vector<std::string>& arguments) {
  // Without a "--" the search covers the whole line; "find -- --json" gives false.
  const auto last = std::find(arguments.begin(), arguments.end(), "--");
  return std::find(arguments.begin(), last, "--json") != last;
}

// The --json code of a failure the run could not survive.
std::string failureCode(const std::exception& failure) {
  // The first match decides, so a type derived from another in this list has to be asked for
  // before it.
  if (dynamic_cast<const service::NoAnswer*>(&failure)) return "NO_ANSWER";
  if (dynamic_cast<const service::CorruptInvoice*>(&failure)) return "CORRUPT_INVOICE";
  if (dynamic_cast<const requests::XmlTooComplex*>(&failure)) return "ANSWER_TOO_COMPLEX";
  if (dynamic_cast<const RunRefusal*>(&failure)) return "LOCAL_FAILURE";
  return "FAILURE";
}

}  // namespace

int runInvoiceService(const std::vector<std::string>& arguments, const ServiceStreams& streams) {
  JsonEnd end;
  int exitCode = 0;
  try {
    exitCode = run(arguments, streams, end);
  } catch (const service::UsageError& usage) {
    // Brings out what was already printed, so the message follows it where both streams reach the
    // same terminal.
    streams.out.flush();
    streams.err << "invoice-service: " << codec::terminalText(usage.what()) << "\n";
    exitCode = static_cast<int>(ExitCode::Usage);
    end.error = service::JsonError{"USAGE", usage.what()};
  } catch (const std::exception& failure) {
    streams.out.flush();
    streams.err << "invoice-service: " << codec::terminalText(failure.what()) << "\n";
    exitCode = static_cast<int>(ExitCode::Failure);
    // Replaces a refusal of the service kept by keepJsonEnd: the JSON names the failure that ended
    // the run.
    end.error = service::JsonError{failureCode(failure), failure.what()};
  }
  // Reads the raw arguments again, because the parsed options are lost when run throws.
  if (jsonAsked(arguments) && end.openDocumentTail) {
    streams.out << service::openDocumentEndingText(*end.openDocumentTail, exitCode, end.error) << std::flush;
  } else if (jsonAsked(arguments)) {
    streams.out << service::jsonEndingText(end.document, exitCode, end.error) << std::flush;
  }
  return exitCode;
}

}  // namespace app
