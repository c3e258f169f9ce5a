/*
 * Asks the service about invoice numbers before a submission goes out, and records a finding where
 * an answer speaks against an invoice. checkInvoiceNumbers first reads every file and collects the
 * numbers that the submission itself creates, then passes each invoice to findingsOf, whose
 * questions go through one NumberQueries shared by the whole run. A query without a usable answer
 * becomes a CheckIncomplete, which ends the check at once and is told by tellIncomplete. A finding
 * does not end it: the files after it are still checked.
 */
#include "service/number_check.h"

#include <map>
#include <ostream>
#include <set>
#include <stdexcept>

#include "codec/control_characters.h"
#include "platform/local_file.h"
#include "requests/xml_document.h"
#include "service/operations.h"
#include "service/service_answer.h"
#include "service/service_request.h"
#include "service/session.h"
#include "requests/xml_elements.h"
#include "service/usage_error.h"
#include "validation/findings_output.h"
#include "validation/invoice_view.h"

namespace service {
namespace {

using requests::InvoiceOperation;
using validation::Finding;
using validation::Severity;

// A query that was not answered OK: the check cannot say either way.
class CheckIncomplete : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Whether the service holds a valid outbound invoice of the number, asked
// once per number in a run.
class NumberQueries {
 public:
  explicit NumberQueries(Session& session) : session_(session) {}

  // Only a usable answer is stored in answers_, so two invoices that reference the same number
  // cost one request. A failed query leaves no entry and throws CheckIncomplete, so that "unknown"
  // can never be taken for "not held".
  bool held(const std::string& number) {
    if (const auto known = answers_.find(number); known != answers_.end()) return known->second;
    const Operation& operation = operationNamed("queryInvoiceCheck");
    requests::XmlDoc request = newSessionRequest(session_, operation);
    xmlNode* query = addElement(requestRoot(request), "invoiceNumberQuery");
    addElement(query, "invoiceNumber", number);
    addElement(query, "invoiceDirection", "OUTBOUND");
    std::string failure;
    // Whatever goes wrong in asking or reading ends up in `failure`; the throw stands after the
    // try block, so that this catch does not take it too.
    try {
      const ServiceAnswer answer = ask(session_, operation, request);
      if (answer.ok) {
        const std::string result = apiText(answer.root(), "invoiceCheckResult");
        // An XML Schema boolean may be written as a word or a digit, so both forms are taken. Any
        // other text, an empty one included, counts as no answer rather than as false.
        if (result == "true" || result == "1" || result == "false" || result == "0")
          return answers_[number] = result == "true" || result == "1";
        failure = "the answer has no invoiceCheckResult";
      } else {
        failure = "the service answered " + answer.errorCode;
      }
    } catch (const std::exception& error) {
      failure = error.what();
    }
    throw CheckIncomplete("the number " + number + " could not be checked (" + failure + ")");
  }

 private:
  Session& session_;
  std::map<std::string, bool> answers_;
};

Finding numberTaken(const xmlNode* number) {
  return {"INVOICE_NUMBER_NOT_UNIQUE", Severity::Error, validation::servicePath(number), validation::lineOf(number),
          "the service already holds an invoice numbered \"" + requests::textOf(number) +
              "\": a new invoice needs a number of its own"};
}

Finding referenceAbsent(const xmlNode* original) {
  return {"INVALID_INVOICE_REFERENCE", Severity::Error, validation::servicePath(original), validation::lineOf(original),
          "the service holds no invoice numbered \"" + requests::textOf(original) +
              "\" to modify or cancel: correct the number, or set modifyWithoutMaster to true if that invoice was "
              "never reported"};
}

// The invoiceReference elements of an invoice, or of each invoice of a batch modification.
std::vector<const xmlNode*> referencesOf(const xmlNode* root) {
  // An invoice has its reference directly under `invoice`, a batch modification one under each
  // `batchInvoice`; both paths are searched, so the caller need not know which kind it holds.
  std::vector<const xmlNode*> references = validation::elementsAt(root, "invoiceMain/invoice/invoiceReference");
  for (const xmlNode* reference : validation::elementsAt(root, "invoiceMain/batchInvoice/invoice/invoiceReference"))
    references.push_back(reference);
  return references;
}

// Owns the parsed tree. Nodes taken from root() point into it and are valid only as long as `doc`
// is.
struct ReadInvoice {
  requests::XmlDoc doc;
  const xmlNode* root() const { return xmlDocGetRootElement(doc.get()); }
};

ReadInvoice readInvoice(const std::string& file) {
  const auto text = platform::readLocalFile(file);
  // A UsageError is not a CheckIncomplete, so it leaves checkInvoiceNumbers as an exception
  // instead of becoming its false result.
  if (!text) throw UsageError(file + ": there is no such file");
  return {requests::parseXml(*text, file)};
}

// A CREATE is asked about its own number, where "held" is the error; any other operation is asked
// about the numbers it references, where "not held" is. An invoice without an invoiceNumber
// element yields no finding here.
std::vector<Finding> findingsOf(NumberQueries& queries, const ReadInvoice& invoice, InvoiceOperation operation,
                                const std::set<std::string>& createdHere) {
  std::vector<Finding> findings;
  if (operation == InvoiceOperation::Create) {
    const xmlNode* number = validation::elementAt(invoice.root(), "invoiceNumber");
    if (number != nullptr && queries.held(requests::textOf(number))) findings.push_back(numberTaken(number));
    return findings;
  }
  for (const xmlNode* reference : referencesOf(invoice.root())) {
    // With this flag set, the original is not expected to be at the service, so there is nothing
    // to ask.
    if (validation::flagAt(reference, "modifyWithoutMaster")) continue;
    const xmlNode* original = validation::elementAt(reference, "originalInvoiceNumber");
    const std::string number = requests::textOf(original);
    // For example, if one file creates A-1 and another modifies it, the service need not hold A-1
    // yet: asking would give a false INVALID_INVOICE_REFERENCE.
    if (original == nullptr || createdHere.count(number) != 0) continue;
    if (!queries.held(number)) findings.push_back(referenceAbsent(original));
  }
  return findings;
}

// Nothing is sent: one line on standard error; in JSON, every file not sent.
void tellIncomplete(Session& session, const std::vector<std::string>& files,
                    const std::vector<InvoiceOperation>& operations, const std::vector<std::string>& numbers,
                    const std::string& why) {
  // graver keeps a worse exit code that an earlier step may have set.
  session.exitCode = graver(session.exitCode, ExitCode::Failure);
  session.err << "invoice-service: " << codec::terminalText(why) << "; the number check is incomplete, and nothing was sent\n";
  if (session.form != OutputForm::Json) return;
  Json notSent = Json::array();
  for (std::size_t i = 0; i < files.size(); ++i)
    notSent.push_back(
        {{"file", files[i]}, {"invoiceNumber", numbers[i]}, {"operation", requests::operationName(operations[i])}});
  // The empty `transactions` list and `incomplete` tell a reader of the JSON that no file went
  // out, though each is listed with its number and operation.
  printJson(session, {{"transactions", Json::array()}, {"notSent", std::move(notSent)}, {"incomplete", true}});
}

}  // namespace

bool checkInvoiceNumbers(Session& session, const std::vector<std::string>& files,
                         const std::vector<InvoiceOperation>& operations, SubmitValidation& checked) {
  // Findings are kept by file index, so the list gets its full length even where validation left
  // it empty.
  checked.findings.resize(files.size());
  std::vector<ReadInvoice> invoices;
  std::set<std::string> createdHere;  // a modification of one of them finds it once this submission is processed
  // Validation that ran has left one number per file. Otherwise the numbers are gathered in the
  // loop below, since tellIncomplete looks them up by file index.
  const bool validated = checked.numbers.size() == files.size();
  // This pass must end before the first query: createdHere has to be complete, as a modification
  // may stand before the file that creates its original. It also means that an unreadable file
  // stops the run before anything is asked.
  for (std::size_t i = 0; i < files.size(); ++i) {
    invoices.push_back(readInvoice(files[i]));
    const std::string number = validation::textAt(invoices.back().root(), "invoiceNumber");
    if (!validated) checked.numbers.push_back(number);
    if (operations[i] == InvoiceOperation::Create) createdHere.insert(number);
  }
  NumberQueries queries(session);
  for (std::size_t i = 0; i < files.size(); ++i) {
    std::vector<Finding> found;
    try {
      found = findingsOf(queries, invoices[i], operations[i], createdHere);
    } catch (const CheckIncomplete& incomplete) {
      tellIncomplete(session, files, operations, checked.numbers, files[i] + ": " + incomplete.what());
      return false;
    }
    if (found.empty()) continue;
    // Printed before the loop below moves the findings out of `found`.
    if (session.form == OutputForm::Text) validation::writeFindingsText(session.out, {files[i], found});
    for (Finding& finding : found) checked.findings[i].push_back(std::move(finding));
    // Both kinds of finding made here have Severity::Error, so one of them is enough to set this.
    checked.anyError = true;
  }
  return true;
}

}  // namespace service
