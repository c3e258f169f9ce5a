// invoice-service: asks the Online Invoice service what invoice-report
// does not: taxpayers, transactions, invoices issued and received.
#include <exception>
#include <iostream>

#include "app/service_program.h"
#include "codec/control_characters.h"
#include "platform/console.h"
#include "requests/xml_document.h"
#include "transport/http_poster.h"

int main(int argc, char** argv) {
  platform::prepareStandardStreams();
  try {
    requests::initXmlLibrary();
    transport::initHttpLibrary();
  } catch (const std::exception& failure) {
    std::cerr << "invoice-service: " << codec::terminalText(failure.what()) << "\n";
    return 3;
  }
  return app::runInvoiceService(platform::programArguments(argc, argv),
                                {std::cout, std::cerr, service::httpsPoster, platform::standardErrorIsTerminal()});
}
