#include "app/run_sequence.h"

#include "codec/utf8.h"
#include "files/config_file.h"
#include "files/result_file.h"
#include "requests/manage_invoice.h"
#include "requests/query_invoice_status.h"
#include "requests/service_interface.h"
#include "requests/token_exchange.h"

namespace app {

void runInvoiceReport(RunState& state, const std::vector<std::string>& arguments, std::ostream& console,
                      const PosterFactory& makePoster) {
  files::loadConfig(state);
  requests::applyInterface(state);
  const requests::Poster post = makePoster(state);
  if (arguments.size() == 1) {
    // The argument goes into a request and the result file, which are UTF-8.
    setTransactionId(state, codec::sanitizeUtf8(arguments.front()));
  } else {
    requests::TokenExchange(state, post, console);
    requests::ManageInvoice(state, post, requests::kInvoicePath);
  }
  requests::QueryInvoiceStatus(state, post);
  files::writeResults(state);
}

}  // namespace app
