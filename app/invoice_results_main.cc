// invoice-results: reads the result file that invoice-report writes and
// shows the service's answers readably.
#include <iostream>
#include <string>
#include <utility>

#include "app/answer_summary.h"
#include "app/command_line.h"
#include "app/recorded_outcome.h"
#include "codec/control_characters.h"
#include "platform/console.h"
#include "platform/local_file.h"
#include "requests/xml_document.h"

namespace {

// Status 2 stands twice because outcomeOf looks for a full run's missing submission answer before
// it looks for errors, and for a missing ID or status after them. The order of these lines has to
// follow the order of its tests.
constexpr const char* kUsage =
    "usage: invoice-results [--xml] [RESULT_FILE]\n"
    "Shows the service's answers recorded in RESULT_FILE (default: Output.ini):\n"
    "funcCode, errorCode and message of each, the token's validity, the\n"
    "transaction ID and each invoice's processing status and messages.\n"
    "  --xml       also print each answer's whole XML\n"
    "  --version   show the version\n"
    "Exit status, the first that applies:\n"
    "  3  the file cannot be read (or the arguments are wrong)\n"
    "  2  the outcome is unknown: a full run's submission got no answer\n"
    "  1  an answer holds a service error, or an invoice is ABORTED\n"
    "  2  the outcome is unknown: no transaction ID, or no status of its invoices\n"
    "  4  an invoice is still RECEIVED or PROCESSING: ask again later\n"
    "  0  every invoice of the transaction is DONE\n";

// Wrong arguments and a failed read share this code, which outcomeOf does not return for any run.
constexpr int kCannotRead = static_cast<int>(app::Outcome::Unreadable);

}  // namespace

// Arguments are taken from left to right, and the first that ends the program wins: `--xml --help`
// prints the usage and returns 0, while `a b --help` already fails at `b` with 3.
int main(int argc, char** argv) {
  platform::prepareStandardStreams();  // `invoice-results | head` gets the exit status, not a signal death
  app::FullXml fullXml = app::FullXml::Omit;
  std::string path = "Output.ini";
  // `path` cannot tell this by itself: it starts out as the default name, and the user may give
  // that same name.
  bool pathGiven = false;
  for (const std::string& argument : platform::programArguments(argc, argv)) {
    if (argument == "--xml") {
      fullXml = app::FullXml::Include;
    } else if (argument == "-h" || argument == "--help") {
      std::cout << kUsage;
      return 0;
    } else if (argument == "--version") {
      std::cout << app::versionText("invoice-results");
      return 0;
    } else if (argument.starts_with('-') || pathGiven) {
      std::cerr << kUsage;
      return kCannotRead;
    } else {
      path = argument;
      pathGiven = true;
    }
  }
  try {
    // Inside the try, so that a failed set-up exits with 3 like an unreadable file.
    requests::initXmlLibrary();
    auto bytes = platform::readLocalFile(path, platform::kMaxResultFileBytes);
    if (!bytes) {
      std::cerr << "invoice-results: " << codec::terminalText(path) << ": no such file\n";
      return kCannotRead;
    }
    // The buffer is handed over because the answers are decoded over it; `bytes` must not be used
    // afterwards.
    const app::RecordedRun run = app::showResults(std::move(*bytes), fullXml, std::cout);
    // The enum's values are the exit codes themselves, so renumbering Outcome changes what a
    // scheduler sees.
    return static_cast<int>(app::outcomeOf(run));
  } catch (const std::exception& e) {
    std::cerr << "invoice-results: " << codec::terminalText(e.what()) << "\n";
    return kCannotRead;
  }
}
