#pragma once
// submit --check-numbers: what only the service knows, asked before
// anything is sent (queryInvoiceCheck, one query per number): whether a
// new invoice's number is taken, and whether the invoice that a
// modification or cancellation references is there.
#include <string>
#include <vector>

#include "requests/batch_invoice.h"
#include "service/validate_command.h"

namespace service {

// Adds to `checked` (one entry per file; made so where validation was not
// run) the findings, in validation's form: INVOICE_NUMBER_NOT_UNIQUE for a
// CREATE whose number the service holds; INVALID_INVOICE_REFERENCE for a
// MODIFY or STORNO whose referenced invoice it does not hold (unless
// modifyWithoutMaster is true, or the same submission creates it). Each
// file's findings are printed as validate prints them, in the text form.
// Returns false, with one line on standard error and exit code 3, when a
// query was not answered OK: the check is incomplete, and nothing may be
// sent on its account.
bool checkInvoiceNumbers(Session& session, const std::vector<std::string>& files,
                         const std::vector<requests::InvoiceOperation>& operations, SubmitValidation& checked);

}  // namespace service
