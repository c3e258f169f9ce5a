/*
 * Runs the service's validation rules on local invoice files, for the validate command and for
 * submit before it sends. Both take settings, date and tax number from validationSetupOf, so they
 * judge by the same values. validate reports on each file and carries on past unreadable ones.
 * submit calls validateForSubmit first, then passes its result either to refuseInvalidSubmission
 * or to addValidationJson, which match findings to files by position or by name; the vectors of
 * files, operations and findings must therefore stay parallel.
 */
#include "service/validate_command.h"

#include <ctime>
#include <ostream>

#include "files/ini_reader.h"
#include "platform/clock.h"
#include "platform/local_file.h"
#include "requests/invoice_identity.h"
#include "service/command_values.h"
#include "service/invoice_files.h"
#include "service/usage_error.h"
#include "state/run_refusal.h"
#include "validation/findings_output.h"

namespace service {
namespace {

struct ValidateArguments {
  std::vector<std::string> files;
  std::vector<validation::Operation> operations;  // one per file
  bool json = false;
  bool rules = false;
};

validation::Operation validationOperationOf(const std::string& value) {
  std::string lower = value;
  // Only A to Z are lowered, independent of the locale, so "STORNO" and "Storno" both match the
  // choices.
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  const std::string chosen = choiceValue("validate: --operation", lower, {"create", "modify", "storno"});
  if (chosen == "create") return validation::Operation::Create;
  if (chosen == "modify") return validation::Operation::Modify;
  return validation::Operation::Storno;
}

ValidateArguments validateArgumentsOf(const std::vector<std::string>& arguments) {
  ValidateArguments command;
  // Both lambdas share this variable: the option handler changes it and the file handler reads it.
  // "a.xml --operation storno b.xml" gives Create for a.xml and Storno for b.xml.
  validation::Operation operation = validation::Operation::Create;
  const auto file = [&](const std::string& argument) {
    // One argument can yield several files; each gets its own operation entry, which keeps the two
    // vectors equally long.
    for (std::string& path : invoiceFilesOf("validate", argument, DirectoryArgument::AsGiven)) {
      command.files.push_back(std::move(path));
      command.operations.push_back(operation);
    }
  };
  walkArguments(arguments, file, [&](const std::string& name, std::size_t equals, std::size_t& i) {
    if (name == "--json" || name == "--rules") {
      if (equals != std::string::npos) throw UsageError("validate: " + name + " takes no value");
      (name == "--json" ? command.json : command.rules) = true;
      return;
    }
    if (name != "--operation") throw UsageError("validate: unknown option " + name + " (see invoice-service validate --help)");
    operation = validationOperationOf(optionValue("validate", arguments, i, name, equals));
  });
  // --rules alone is a complete command; without it at least one file is needed.
  if (command.files.empty() && !command.rules)
    throw UsageError("validate: no invoice file given (see invoice-service validate --help)");
  return command;
}

void runValidate(Session& session, const ParsedArguments& arguments) {
  const ValidateArguments command = validateArgumentsOf(arguments.positionals);
  // The option only switches JSON on; a form the session already has is otherwise kept.
  if (command.json) session.form = OutputForm::Json;
  // Loaded once, so all files are judged by the same settings and the same day, even when the run
  // passes midnight.
  const ValidationSetup setup = validationSetupOf(session);
  if (command.rules) {
    if (session.form == OutputForm::Json) printJson(session, validation::rulesJson(setup.settings));
    else validation::writeRulesText(session.out, setup.settings);
    if (command.files.empty()) return;
  }
  Json reports = Json::array();
  for (std::size_t i = 0; i < command.files.size(); ++i) {
    const std::string& file = command.files[i];
    std::optional<std::string> text;
    try {
      text = platform::readLocalFile(file);
      // Thrown inside the try so that a missing file takes the same path as a refused read: one
      // line on standard error, the failure code, and on to the next file.
      if (!text) throw RunRefusal(file + ": there is no such file");
    } catch (const RunRefusal& refusal) {
      session.err << "invoice-service: " << refusal.what() << '\n';
      session.exitCode = graver(session.exitCode, ExitCode::Failure);
      continue;
    }
    // The request points into setup, which must outlive it. The last value stays unset because no
    // submission exists here to say whether an electronic hash will be sent.
    const validation::ValidationRequest request{command.operations[i], &setup.settings, setup.today, setup.configTaxNumber, true, std::nullopt};
    const validation::FileFindings found{file, validation::validateInvoice(*text, request)};
    // graver keeps the worse of the two codes, so a clean file later in the list does not hide an
    // earlier error.
    if (validation::hasError(found.findings)) session.exitCode = graver(session.exitCode, ExitCode::ServiceError);
    if (session.form == OutputForm::Json) reports.push_back(validation::findingsJson(found));
    else validation::writeFindingsText(session.out, found);
  }
  // Text goes out file by file, but JSON must be one array and so waits for the end; if no file
  // could be read, the array is empty.
  if (session.form == OutputForm::Json) printJson(session, reports);
}

constexpr Subcommand kValidationCommands[] = {
    {"validate", "[--operation create|modify|storno] [--json] [--rules] FILE...",
     "Checks invoice files (InvoiceData of interface 3.0) offline, as the service would: well-formed XML, the\n"
     "service's schema invoiceData.xsd (built in), then the service's validation rules. Nothing is sent.\n"
     "  --operation OP   CREATE, MODIFY or STORNO for the files after it, until the next one (default create)\n"
     "  --json           the findings as JSON: [{\"file\", \"valid\", \"messages\": [...]}]\n"
     "  --rules          list the rules: code, severity, summary, where each applies\n"
     "Prints one line per finding, FILE:LINE: SEVERITY CODE: message (path), and a summary line per file.\n"
     "validation.ini beside the configuration changes severities ([SEVERITY] CODE=ERROR|WARN|OFF) and the\n"
     "VAT rates ([VAT_PERCENTAGE], [VAT_CONTENT], [VAT_AMOUNT_MISMATCH_RATE]: RATE=FROM..TO).\n"
     "Wildcards (* and ?) in FILE are expanded by the shell; on Windows, by the program itself.\n"
     "Exit status 0 without ERROR (warnings allowed), 1 with an ERROR, 3 when a file cannot be read.\n",
     {}, kOwnArguments, runValidate},
};

}  // namespace

// The table has static storage, so the span stays valid for the whole run.
std::span<const Subcommand> validationCommands() { return kValidationCommands; }

ValidationSetup validationSetupOf(const Session& session) {
  ValidationSetup setup;
  setup.settings = validation::loadSettings(session.configPath);
  // The service's date rules are days apart: the UTC date serves, whatever
  // the machine's zone settings say.
  setup.today = validation::dateText(platform::utcCalendarOf(std::time(nullptr)));
  // A missing configuration file is accepted here and leaves configTaxNumber empty.
  if (const auto config = platform::readLocalFile(session.configPath)) {
    const auto taxNumber = files::findIniValue(*config, "HEAD", "TAXNUMBER");
    // Keeps the first eight characters: 12345678-2-41 becomes 12345678. A shorter value is taken
    // whole, since substr from 0 cannot throw.
    if (taxNumber) setup.configTaxNumber = taxNumber->substr(0, 8);
  }
  return setup;
}

namespace {

validation::Operation validationOperationOf(requests::InvoiceOperation operation) {
  switch (operation) {
    case requests::InvoiceOperation::Create: return validation::Operation::Create;
    case requests::InvoiceOperation::Modify: return validation::Operation::Modify;
    case requests::InvoiceOperation::Storno: return validation::Operation::Storno;
  }
  // Reached only by a value outside the enumerators; without it the function could end without
  // returning.
  return validation::Operation::Create;
}

}  // namespace

SubmitValidation validateForSubmit(Session& session, const std::vector<std::string>& files,
                                   const std::vector<requests::InvoiceOperation>& operations, bool electronicHash) {
  const ValidationSetup setup = validationSetupOf(session);
  SubmitValidation checked;
  for (std::size_t i = 0; i < files.size(); ++i) {
    // submit has read and checked each file already; a file that cannot
    // be read now is refused as there.
    const auto text = platform::readLocalFile(files[i]);
    // Unlike in validate, one missing file ends the whole check, so a batch is not judged in part.
    if (!text) throw UsageError(files[i] + ": there is no such file");
    const validation::ValidationRequest request{validationOperationOf(operations[i]), &setup.settings, setup.today,
                                                setup.configTaxNumber, true, electronicHash};
    checked.findings.push_back(validation::validateInvoice(*text, request));
    // Pushed in the same pass as the findings, so index i means the same file in both vectors and
    // in files.
    checked.numbers.push_back(requests::invoiceIdentityOf(*text).number);
    checked.anyError = checked.anyError || validation::hasError(checked.findings.back());
    // In JSON form nothing is printed here; the findings reach the output through
    // refuseInvalidSubmission or addValidationJson.
    if (session.form == OutputForm::Text && !checked.findings.back().empty())
      validation::writeFindingsText(session.out, {files[i], checked.findings.back()});
  }
  return checked;
}

void refuseInvalidSubmission(Session& session, const std::vector<std::string>& files,
                             const std::vector<requests::InvoiceOperation>& operations, const SubmitValidation& checked) {
  session.exitCode = graver(session.exitCode, ExitCode::ServiceError);
  if (session.form == OutputForm::Text) {
    session.err << "invoice-service: nothing was sent: the service would refuse the invoices above (ERROR); mend them, "
                   "or change the rules' severities in validation.ini\n";
    return;
  }
  Json notSent = Json::array();
  // All files are listed, also those without findings, because one ERROR holds back the whole
  // submission. checked.findings must have an entry for each file, as validateForSubmit leaves it.
  for (std::size_t i = 0; i < files.size(); ++i)
    notSent.push_back({{"file", files[i]},
                       {"invoiceNumber", i < checked.numbers.size() ? checked.numbers[i] : std::string()},
                       {"operation", requests::operationName(operations[i])},
                       {"validation", validation::messagesJson(checked.findings[i])}});
  printJson(session, {{"transactions", Json::array()}, {"notSent", std::move(notSent)}});
}

void addValidationJson(Json& document, const std::vector<std::string>& files,
                       const std::vector<requests::InvoiceOperation>& operations, const SubmitValidation& checked) {
  // Rows carry no index, so they are matched by file and operation together: a file given once as
  // create and once as storno gets the findings of each. The first match wins, and a row lacking
  // either key reads as empty text instead of throwing.
  const auto findingsOf = [&](const Json& row) -> const std::vector<validation::Finding>* {
    for (std::size_t i = 0; i < files.size() && i < checked.findings.size(); ++i)
      if (row.value("file", "") == files[i] && row.value("operation", "") == requests::operationName(operations[i]))
        return &checked.findings[i];
    return nullptr;
  };
  const auto addTo = [&](Json& rows) {
    for (Json& row : rows)
      if (const auto* findings = findingsOf(row); findings != nullptr && !findings->empty())
        row["validation"] = validation::messagesJson(*findings);
  };
  for (Json& transaction : document["transactions"]) addTo(transaction["invoices"]);
  // These keys are optional; contains is asked first because operator[] on a missing key would add
  // a null entry to the document.
  for (const char* key : {"outcomeUnknown", "notSent"})
    if (document.contains(key)) addTo(document[key]);
}

}  // namespace service
