/*
 * Runs the validation rules over the invoice file and ends in one of three ways: silently, with a
 * listing on the error stream, or with a RunRefusal. The mode and the tax number come from the
 * RunState, which is only read. The call has to come before anything is sent, because the
 * refusal's text says that nothing was.
 */
#include "app/invoice_check.h"

#include <ostream>

#include "platform/local_file.h"
#include "state/run_refusal.h"
#include "validation/findings_output.h"
#include "validation/invoice_validation.h"

namespace app {

void checkInvoiceBeforeSending(const RunState& state, const std::string& invoicePath, const std::string& today,
                               std::ostream& errors) {
  if (state.invoiceCheck == RunState::InvoiceCheck::Off) return;
  const auto text = platform::readLocalFile(invoicePath);
  if (!text) return;  // the submission refuses a missing invoice as ever
  const validation::ValidationSettings settings = validation::loadSettings("config.ini");
  validation::ValidationRequest request;
  // Only a pointer is kept, so `settings` has to live until validateInvoice returns.
  request.settings = &settings;
  request.today = today;
  request.configTaxNumber = state.taxNumber;
  request.electronicHashSent = false;  // the program's request carries no electronicInvoiceHash
  const std::vector<validation::Finding> findings = validation::validateInvoice(*text, request);
  if (findings.empty()) return;
  if (state.invoiceCheck == RunState::InvoiceCheck::Warn || !validation::hasError(findings)) {
    validation::writeFindingsText(errors, {invoicePath, findings});
    errors << std::flush;
    return;
  }
  // Reached only when hasError was true, which is why `first` is dereferenced below without a null
  // test.
  const validation::Finding* first = nullptr;
  for (const validation::Finding& finding : findings)
    if (first == nullptr && finding.severity == validation::Severity::Error) first = &finding;
  // Counts the other findings of every severity: one error and two warnings give "and 2 more
  // findings". The empty case returned earlier, so this cannot wrap.
  const std::size_t more = findings.size() - 1;
  throw RunRefusal(invoicePath + ":" + std::to_string(first->line) + ": the service would refuse the invoice: " +
                   first->code + ": " + first->message +
                   (more == 0 ? std::string() : " (and " + std::to_string(more) + " more finding" + (more == 1 ? "" : "s") +
                                                    "; invoice-service validate " + invoicePath + " lists them)") +
                   "; nothing was sent");
}

}  // namespace app
