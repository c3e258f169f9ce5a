/*
 * Turns the argument list into a Command and holds the texts behind --help and --version. Only a
 * lone argument is interpreted: the exact option names are matched first, any other leading dash
 * is refused, and what is left becomes the transaction ID of a status-only run. No state is kept
 * between calls.
 */
#include "app/command_line.h"

#include "codec/control_characters.h"
#include "codec/utf8.h"
#include "state/run_refusal.h"

namespace app {

Command commandOf(const std::vector<std::string>& arguments) {
  // Several arguments are not an error here: `--help x` gives the full run, with both words
  // ignored.
  if (arguments.size() != 1) return {RunKind::Full, {}};
  const std::string& argument = arguments.front();
  if (argument == "-h" || argument == "--help") return {RunKind::ShowUsage, {}};
  if (argument == "--version") return {RunKind::ShowVersion, {}};
  // Has to follow the exact matches above, or `-h` and `--help` would be refused as unknown too.
  if (argument.starts_with('-')) {
    throw RunRefusal("unknown option " + codec::terminalText(argument) +
                     "; see invoice-report --help; nothing was sent");
  }
  // The argument goes into a request and the result file, which are UTF-8.
  return {RunKind::StatusOnly, codec::sanitizeUtf8(argument)};
}

// The 3 told here is kAbnormalExitCode and the 0 is main's normal return; a change to either has
// to be made in this text as well.
std::string usageText() {
  return "usage: invoice-report [TRANSACTION_ID]\n"
         "Reports templates/1.xml to the service that config.ini names and records the\n"
         "service's answers in Output.ini: token exchange, invoice submission, status\n"
         "query. Given the transaction ID of an earlier run, it queries that\n"
         "transaction's status alone. It works in the current directory.\n"
         "  -h, --help   show this text\n"
         "  --version    show the version\n"
         "Exit status: 0 when Output.ini was written (the service's answers in it tell\n"
         "the outcome; invoice-results shows them, and its exit status tells it), 3\n"
         "when the run stopped early: the line before \"Abnormal program termination\"\n"
         "says why. Once the invoice was sent, a run that stops (a later step refused,\n"
         "a signal) first writes Output.ini and names the transaction ID on standard\n"
         "error; where Output.ini cannot be written, the answers go to a recovery file\n"
         "Output.ini.unsaved-YYYYMMDDTHHMMSSZ-RANDOM beside it (or in the temporary\n"
         "directory), which that line names.\n"
         "Overlapping runs take turns on the lock file .Output.ini.invoice-report.lock,\n"
         "made with Output.ini's mode; one that is a link, has several links or belongs\n"
         "to a third user is refused. [SERVICE] STATUSWAIT=N lets a full run ask for\n"
         "the status again for at most N seconds in all, answers included.\n";
}

// INVOICE_REPORT_VERSION has to be a string literal, since it is joined to its neighbours at
// compile time.
std::string versionText(const char* program) { return std::string(program) + " " INVOICE_REPORT_VERSION "\n"; }

}  // namespace app
