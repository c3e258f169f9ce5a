#pragma once
// invoice-service validate: invoice files checked offline as the service
// would check them (validation/), nothing sent.
#include <span>
#include <string>
#include <vector>

#include "requests/batch_invoice.h"
#include "service/subcommand.h"
#include "validation/invoice_validation.h"
#include "validation/validation_settings.h"

namespace service {

std::span<const Subcommand> validationCommands();

// The validation request of a run: validation.ini beside the configuration,
// config.ini's TAXNUMBER where the file is there, today's local date.
struct ValidationSetup {
  validation::ValidationSettings settings;
  std::string today;
  std::string configTaxNumber;
};
ValidationSetup validationSetupOf(const Session& session);

// submit's check before anything is sent: each file validated as validate
// does it, with the electronic-hash rule judged by what the request will
// carry. The findings of each file that has any are printed in validate's
// text form (standard output) in the text form of the session.
struct SubmitValidation {
  std::vector<std::vector<validation::Finding>> findings;  // one entry per file
  std::vector<std::string> numbers;  // one per file: its invoiceNumber, empty where it has none
  bool anyError = false;
};
SubmitValidation validateForSubmit(Session& session, const std::vector<std::string>& files,
                                   const std::vector<requests::InvoiceOperation>& operations, bool electronicHash);

// An ERROR was found: nothing is sent. Sets exit code 1; in JSON, prints
// {"transactions": [], "notSent": [{"file", "invoiceNumber", "operation", "validation"}...]}.
void refuseInvalidSubmission(Session& session, const std::vector<std::string>& files,
                             const std::vector<requests::InvoiceOperation>& operations, const SubmitValidation& checked);

// Adds each file's findings, where it has any, to submit's JSON document
// as "validation", beside every row that names the file and its operation
// (a clean invoice's row stays as it was).
void addValidationJson(Json& document, const std::vector<std::string>& files,
                       const std::vector<requests::InvoiceOperation>& operations, const SubmitValidation& checked);

}  // namespace service
