// invoice-results: reads the result file that invoice-report writes and
// shows the service's answers readably.
#include <csignal>
#include <cstring>
#include <iostream>
#include <string>

#include "app/answer_summary.h"
#include "files/local_file.h"
#include "requests/xml_document.h"

namespace {

constexpr const char* kUsage =
    "usage: invoice-results [--xml] [RESULT_FILE]\n"
    "Shows the service's answers recorded in RESULT_FILE (default: Output.ini):\n"
    "funcCode, errorCode and message of each, the token's validity, the\n"
    "transaction ID and each invoice's processing status and messages.\n"
    "  --xml   also print each answer's whole XML\n"
    "Exit status: 0 all answers OK, 1 an answer is an error, aborted, unreadable\n"
    "or there is none, 2 the file cannot be read or the arguments are wrong.\n";

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);  // `invoice-results | head` gets the exit status, not a signal death
  app::FullXml fullXml = app::FullXml::Omit;
  std::string path = "Output.ini";
  bool pathGiven = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--xml") == 0) {
      fullXml = app::FullXml::Include;
    } else if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0) {
      std::cout << kUsage;
      return 0;
    } else if (argv[i][0] == '-' || pathGiven) {
      std::cerr << kUsage;
      return 2;
    } else {
      path = argv[i];
      pathGiven = true;
    }
  }
  try {
    requests::initXmlLibrary();
    const auto bytes = files::readLocalFile(path, files::kMaxResultFileBytes);
    if (!bytes) {
      std::cerr << "invoice-results: " << path << ": no such file\n";
      return 2;
    }
    const app::AnswerSummary summary = app::summarizeResults(*bytes, fullXml);
    std::cout << summary.text;
    return summary.allOk ? 0 : 1;
  } catch (const std::exception& e) {
    std::cerr << "invoice-results: " << e.what() << "\n";
    return 2;
  }
}
