#include <iostream>
#include <string>
#include <vector>

#include "app/abnormal_end.h"
#include "app/run_sequence.h"
#include "requests/xml_document.h"
#include "state/run_state.h"
#include "transport/http_poster.h"

int main(int argc, char** argv) {
  RunState state;
  try {
    requests::initXmlLibrary();
    transport::initHttpLibrary();
    app::runInvoiceReport(state, std::vector<std::string>(argv + 1, argv + argc), std::cout);
  } catch (...) {
    return app::abnormalEnd();
  }
  return 0;
}
