/*
 * Tells the user on standard error how a submission or annulment went wrong: sent without an
 * answer, refused, or not sent. The four tell functions flush session.out first, so that earlier
 * output comes before the message when both reach one terminal. After a lost answer the text ends
 * with the command that can show whether the service took the request.
 */
#include "service/lost_answer.h"

#include <ostream>

#include "codec/control_characters.h"

namespace service {
namespace {

std::string shown(std::string_view text) { return codec::terminalText(text); }

// A number as the user can type it again: quoted when it holds blanks.
std::string argument(const std::string& number) {
  const std::string text = shown(number);
  // The test looks at the text as shown, so AB-1 stays bare and A 12 becomes "A 12" in quotes, one
  // argument to a shell.
  if (text.find_first_of(" \t\"") == std::string::npos) return text;
  std::string quoted("\"");
  return quoted.append(text).append("\"");
}

}  // namespace

// The placeholder is for display only; code that needs a real number tests invoice.number itself,
// as tellLostAnswer does.
std::string invoiceNumberOrNone(const requests::CheckedInvoice& invoice) {
  return invoice.number.empty() ? std::string("(no invoice number)") : invoice.number;
}

void tellLostAnswer(Session& session, const std::string& reason, std::span<const requests::CheckedInvoice> invoices) {
  session.out.flush();
  session.err << "invoice-service: the request with these invoices was sent, but the service's answer did not come back ("
              << shown(reason) << "): the service may have taken them\n";
  std::string numbers;
  for (std::size_t i = 0; i < invoices.size(); ++i) {
    const std::string& number = invoices[i].number;
    session.err << "  index " << i + 1 << "  " << requests::operationName(invoices[i].operation) << "  "
                << shown(invoices[i].file) << "  " << shown(invoiceNumberOrNone(invoices[i])) << "\n";
    // An invoice without a number is listed above but left out of the command, which searches by
    // number. Numbers A-1, none and B 2 give: find A-1 "B 2".
    if (!number.empty()) numbers.append(" ").append(argument(number));
  }
  session.err << "Check with the service before sending them again: in a few minutes, run\n"
              << "  invoice-service find" << numbers << "\n";
}

void tellLostAnnulment(Session& session, const std::string& reason, const std::vector<std::string>& numbers) {
  session.out.flush();
  session.err << "invoice-service: the annulment request was sent, but the service's answer did not come back ("
              << shown(reason)
              << "): the service may have taken it, for these invoice numbers:\n";
  for (const std::string& number : numbers) session.err << "  " << shown(number) << "\n";
  session.err << "Check with the service before sending it again: invoice-service transactions --from TODAY --to TODAY "
                 "lists it, with technicalAnnulment true, if it was taken\n";
}

void tellRefused(Session& session, std::span<const requests::CheckedInvoice> invoices) {
  session.out.flush();
  session.err << "invoice-service: refused by the service, which took none of them:\n";
  for (const requests::CheckedInvoice& invoice : invoices) {
    session.err << "  " << shown(invoice.file) << "  " << shown(invoiceNumberOrNone(invoice)) << "\n";
  }
}

// Takes pointers, so the invoices need not lie next to each other as tellRefused's span requires.
// They are dereferenced unchecked: none may be null, and the invoices must outlive the call.
void tellNotSent(Session& session, const std::vector<const requests::CheckedInvoice*>& invoices) {
  session.out.flush();
  session.err << "invoice-service: not sent (the service has not seen them; they may be sent again):\n";
  for (const requests::CheckedInvoice* invoice : invoices) {
    session.err << "  " << shown(invoice->file) << "  " << shown(invoiceNumberOrNone(*invoice)) << "\n";
  }
}

}  // namespace service
