#pragma once
// invoice-service annul: the technical annulment of reported invoices, one
// manageAnnulment of up to 100 ANNUL operations with a fresh token. It
// takes effect only once the taxpayer approves it on the service's web
// interface.
#include <string>
#include <vector>

#include "service/subcommand.h"

namespace service {

struct AnnulArguments {
  std::string code;
  std::string reason;
  std::vector<std::string> numbers;
  long waitSeconds = -1;  // -1: no --wait
  bool again = false;     // --again: a reference the journal says was annulled is sent anyway
};

// Throws UsageError, in one line, for an unknown or missing option, a code
// the service does not know, a reason that is empty or too long, a number
// with leading or trailing blanks, or more than 100 numbers.
AnnulArguments annulArgumentsOf(const std::vector<std::string>& arguments);

void runAnnul(Session& session, const ParsedArguments& arguments);

}  // namespace service
