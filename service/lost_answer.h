#pragma once
// What a command says when a request left the program and its answer did
// not come back: the service may have taken it, so nothing it carried may
// be sent again before the user has checked.
#include <span>
#include <string>
#include <vector>

#include "requests/batch_invoice.h"
#include "service/session.h"

namespace service {

// The invoice's number as a line beside its file shows it (not yet made
// fit for a terminal): "(no invoice number)" where it has none.
std::string invoiceNumberOrNone(const requests::CheckedInvoice& invoice);

// Tells, on standard error, that the batch's request was sent but not
// answered (`reason`), names every file it carried with its index and
// invoice number, and says to run find with those numbers before sending
// them again.
void tellLostAnswer(Session& session, const std::string& reason, std::span<const requests::CheckedInvoice> invoices);

// Tells the same of an annulment request: its invoice numbers, and how to
// see whether the service took it.
void tellLostAnnulment(Session& session, const std::string& reason, const std::vector<std::string>& numbers);

// Tells, on standard error, which files the service refused with its own
// error answer (told just before), each with its invoice number: it took
// none of them.
void tellRefused(Session& session, std::span<const requests::CheckedInvoice> invoices);

// Tells, on standard error, which files were not sent at all (a request
// before them was refused or lost), each with its invoice number, so that
// they may be sent again.
void tellNotSent(Session& session, const std::vector<const requests::CheckedInvoice*>& invoices);

}  // namespace service
