/*
 * Prepares the process, runs the report once and returns 0, or abnormalEnd's code when anything is
 * thrown.
 */
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "app/abnormal_end.h"
#include "app/run_sequence.h"
#include "platform/console.h"
#include "platform/stop_signals.h"
#include "requests/xml_document.h"
#include "state/run_state.h"
#include "transport/http_poster.h"

int main(int argc, char** argv) {
  platform::prepareStandardStreams();
  platform::ignoreFileSizeSignal();
  RunState state;
  try {
    // The library set-up stands inside the try so that its failures also end through abnormalEnd.
    requests::initXmlLibrary();
    transport::initHttpLibrary();
    app::runInvoiceReport(state, platform::programArguments(argc, argv),
                          {std::cout, std::cerr, requests::servicePoster, {}});
  } catch (...) {
    return app::abnormalEnd(std::current_exception());
  }
  return 0;
}
