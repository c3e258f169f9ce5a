#pragma once
// What the command line asks invoice-report for.
#include <string>
#include <vector>

namespace app {

enum class RunKind { Full, StatusOnly, ShowUsage, ShowVersion };

struct Command {
  RunKind kind = RunKind::Full;
  std::string transactionId;  // the status-only run's, valid UTF-8
};

// The arguments without the program's name. One argument is a transaction
// ID, unless it is "-h", "--help" or "--version"; no argument, or two and
// more, make the full run. Throws RunRefusal for any other single argument
// that starts with "-": no transaction ID does, and a mistyped option must
// not be sent to the service as one.
Command commandOf(const std::vector<std::string>& arguments);

// The text that --help prints, and the line that --version prints.
std::string usageText();
std::string versionText(const char* program);

}  // namespace app
