#include <csignal>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "app/abnormal_end.h"
#include "app/run_sequence.h"
#include "requests/xml_document.h"
#include "state/run_state.h"
#include "transport/http_poster.h"

int main(int argc, char** argv) {
  // A closed standard output or error (a pipe into `head`) must not end the
  // run before the result file is written; writes to it just fail.
  std::signal(SIGPIPE, SIG_IGN);
  RunState state;
  try {
    requests::initXmlLibrary();
    transport::initHttpLibrary();
    app::runInvoiceReport(state, std::vector<std::string>(argv + 1, argv + argc),
                          {std::cout, std::cerr, requests::servicePoster, {}});
  } catch (...) {
    return app::abnormalEnd(std::current_exception());
  }
  return 0;
}
