#pragma once
// invoice-service: the command line (global options, the subcommand and
// its arguments), the run, and the exit code.
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "requests/query_invoice_status.h"
#include "service/service_call.h"
#include "state/run_state.h"

namespace app {

struct ServiceStreams {
  std::ostream& out;
  std::ostream& err;
  // How requests reach the service: httpsPoster, or a stand-in in tests.
  std::function<service::ServicePoster(const RunState&)> makePoster;
  bool errIsTerminal = false;
  // How a --wait passes and tells time: the real clock where a member is
  // empty.
  requests::WaitClock waitClock = {};
};

// Runs the command line (without the program's name) and returns the exit
// code: 0 every answer OK, 1 the service answered with an error, 2 wrong
// usage (nothing sent), 3 no answer or a local failure.
int runInvoiceService(const std::vector<std::string>& arguments, const ServiceStreams& streams);

}  // namespace app
