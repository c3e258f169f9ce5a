/*
 * Runs the subcommands that only ask the service: each handler checks the user's values, builds a
 * request and prints the answer. Commands with one answer print its fields or JSON, while listings
 * are fetched page by page and window by window through a callback that builds or receives each
 * part. The table at the end ties each command's name, help and options to its handler, and is
 * what the rest of the program gets. The session carries the output form and the streams through
 * all of them.
 */
#include "service/query_commands.h"

#include <algorithm>
#include <chrono>
#include <ostream>
#include <string>

#include "codec/control_characters.h"
#include "platform/console.h"
#include "requests/xml_elements.h"
#include "service/answer_text.h"
#include "service/command_values.h"
#include "service/invoice_content.h"
#include "service/listing_output.h"
#include "service/output_file.h"
#include "service/paged_listing.h"
#include "service/query_range.h"
#include "service/service_request.h"
#include "service/transaction_listing.h"
#include "service/transaction_status.h"
#include "service/usage_error.h"
#include "state/run_refusal.h"

namespace service {
namespace {

// The readable form of an answer of one item, or its JSON; an answer that
// matched nothing is {"found": false}.
void showFields(Session& session, const Json& elements, std::span<const std::string_view> leaveOut = {}) {
  // JSON ignores `leaveOut` and prints every element; the list only shortens the text form.
  if (session.form == OutputForm::Json) return printJson(session, elements.empty() ? Json{{"found", false}} : elements);
  session.out << (elements.empty() ? std::string("nothing matched\n") : fieldsText(elements, leaveOut));
}

// --- taxpayer -------------------------------------------------------------

void runTaxpayer(Session& session, const ParsedArguments& arguments) {
  // Checked before the request is built, so a mistyped number costs no call. The unchecked
  // positionals[0] relies on the command's table entry asking for one positional.
  const std::string taxNumber = taxNumberValue("TAXNUMBER", arguments.positionals[0]);
  const Operation& operation = operationNamed("queryTaxpayer");
  const requests::XmlDoc request = newSessionRequest(session, operation);
  addElement(requestRoot(request), "taxNumber", taxNumber);
  const ServiceAnswer answer = ask(session, operation, request);
  if (answer.ok) showFields(session, answerJson(answer.root()));
}

// --- status ---------------------------------------------------------------

constexpr OptionRule kStatusOptions[] = {{"--originals", 1}};
// Left out of the text form only; with JSON output these elements are still printed.
constexpr std::string_view kNotShownAsText[] = {"originalRequest", "invoiceData"};

// Prepares the output directory, asks for the status (with the originals only if a directory was
// given), prints the fields and writes the files last. Everything that can fail locally comes
// before the request where possible.
void runStatus(Session& session, const ParsedArguments& arguments) {
  const std::string& transactionId = arguments.positionals[0];
  const std::string directory = arguments.value("--originals");
  if (!directory.empty()) makeOutputDirectory(directory);
  // Tries a name of the same INDEX.xml form as the files to come, so an unusable directory stops
  // the command before anything is downloaded.
  if (arguments.has("--originals")) checkOutputWritable(pathIn(directory, "1.xml"));
  std::vector<OriginalInvoice> originals;
  // The callback assigns `originals` as a whole instead of appending, so if it runs again the
  // later result replaces the earlier one and no invoice is doubled.
  const ServiceAnswer answer = downloadedTwice("the originals of " + codec::controlsAsSpaces(transactionId), [&] {
    ServiceAnswer asked =
        queryTransactionStatus(session, transactionId, directory.empty() ? Originals::Omit : Originals::Return);
    // Decoding happens inside the callback so that an exception from it passes through
    // downloadedTwice rather than surfacing after the download has been accepted.
    if (asked.ok && !directory.empty()) originals = originalsOf(asked);
    return asked;
  });
  if (!answer.ok) return;
  const Json elements = answerJson(answer.root());
  // An OK answer without processingResults means an unknown transaction. Only the text form puts
  // this in words; JSON shows the answer's elements as they are.
  if (session.form == OutputForm::Text && !elements.contains("processingResults")) {
    session.out << "no results: the service knows no transaction " << codec::terminalText(transactionId)
                << " of this taxpayer\n";
  } else {
    showFields(session, elements, kNotShownAsText);
  }
  // Without a directory `originals` is still empty here, as the callback never filled it.
  writeOriginals(originals, directory);
}

// --- transactions ---------------------------------------------------------

constexpr OptionRule kTransactionOptions[] = {{"--from", 1}, {"--to", 1}, {"--since", 1}, {"--status", 1}};
// --since reaches back a year at most: a span the user can mean.
constexpr std::chrono::minutes kLongestSince = std::chrono::days(366);

// Takes the range either as a span back from now or as two ends, then hands each batch of items to
// the output as it arrives.
void runTransactions(Session& session, const ParsedArguments& arguments) {
  const bool since = arguments.has("--since");
  // Together the two checks leave just two valid forms: --since with --to fails here, and --from
  // alone fails at the next check.
  if (since && (arguments.has("--from") || arguments.has("--to"))) {
    throw UsageError("transactions: --since or --from/--to, not both");
  }
  if (!since && (!arguments.has("--from") || !arguments.has("--to"))) {
    throw UsageError("transactions needs --from WHEN and --to WHEN, or --since SPAN");
  }
  // Both branches yield a range in UTC, so the listing need not know which form the user chose.
  const Window<Moment> range =
      since ? sinceRange("--since", arguments.value("--since"), kLongestSince, nowMoment())
            : momentRange("--from/--to", arguments.value("--from"), arguments.value("--to"));
  // An empty string stands for "no --status given".
  const std::string status =
      arguments.has("--status")
          ? choiceValue("--status", arguments.value("--status"), {"RECEIVED", "PROCESSING", "SAVED", "FINISHED", "NOTIFIED"})
          : std::string();
  const Operation& operation = operationNamed("queryTransactionList");
  ListingOutput output(session, operation);
  // The listing is an argument of finish, so it runs to its end, calling add on the way, before
  // finish starts. If it throws, finish is not called.
  output.finish(transactionListing(session, range, status,
                                   [&](const std::vector<const xmlNode*>& items) { output.add(items); }));
}

// --- digest ---------------------------------------------------------------

constexpr OptionRule kDigestOptions[] = {
    {"--outbound", 0},   {"--inbound", 0},  {"--issued", 2},         {"--inserted", 2},
    {"--original-number", 1}, {"--tax-number", 1}, {"--name", 1}, {"--category", 1},
    {"--payment-method", 1},  {"--currency", 1},   {"--source", 1},
};

// The additional query parameters in the schema's order: each option and
// the element it fills.
struct AdditionalParameter {
  // The order of the table below is the order of the elements in the request, whatever order the
  // user typed the options in. A new entry needs its place there, a rule in kDigestOptions and a
  // branch in additionalValue.
  std::string_view option;
  std::string_view element;
};
constexpr AdditionalParameter kAdditionalParameters[] = {
    {"--tax-number", "taxNumber"},       {"--name", "name"},         {"--category", "invoiceCategory"},
    {"--payment-method", "paymentMethod"}, {"--source", "source"}, {"--currency", "currency"},
};

// Returns the checked text for one option or throws. There is no branch for --name: whatever
// matches no branch is checked as a name, so an option added without its own branch would get the
// 5 to 512 character rule.
std::string additionalValue(std::string_view option, const std::string& text) {
  if (option == "--tax-number") return taxNumberValue("--tax-number", text);
  if (option == "--category") return choiceValue(option, text, {"NORMAL", "SIMPLIFIED", "AGGREGATE"});
  if (option == "--payment-method") return choiceValue(option, text, {"TRANSFER", "CASH", "CARD", "VOUCHER", "OTHER"});
  if (option == "--source") return choiceValue(option, text, {"WEB", "XML", "MGM", "OPG", "OSZ"});
  if (option == "--currency") {
    // Checks the form only, not whether the currency exists: "HUF" passes, "huf" and "EURO" do
    // not.
    const bool code = text.size() == 3 && text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") == std::string::npos;
    if (!code) throw UsageError("--currency \"" + codec::terminalText(text) + "\" must be a three-letter code such as HUF or EUR");
    return text;
  }
  // --name: the service matches names that start with it, from 5 characters.
  const std::size_t characters = static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
  // The count above skips UTF-8 continuation bytes, so it counts code points and not bytes:
  // "Árvíz" is 7 bytes but 5 characters, and passes.
  if (characters < 5 || characters > 512) throw UsageError("--name must be 5 to 512 characters: the start of the partner's name");
  return text;
}

// One of the three ways to choose invoices; each yields the mandatory
// parameters of each window.
struct DigestChoice {
  // digestChoiceOf fills exactly one of the three members, and the code below tells which by
  // testing the lists for emptiness.
  std::vector<Window<Date>> issued;
  std::vector<Window<Moment>> inserted;
  std::string originalNumber;
  // An original number has no range to split, yet it counts as 1 window so that the listing still
  // runs once. Three issue-date windows give 3.
  std::size_t windows() const { return !issued.empty() ? issued.size() : !inserted.empty() ? inserted.size() : 1; }
};

DigestChoice digestChoiceOf(const ParsedArguments& arguments) {
  // Counting the options catches both mistakes with one test: none given makes 0, --issued with
  // --inserted makes 2.
  const int given = (arguments.has("--issued") ? 1 : 0) + (arguments.has("--inserted") ? 1 : 0) +
                    (arguments.has("--original-number") ? 1 : 0);
  if (given != 1) throw UsageError("give one of --issued FROM TO, --inserted FROM TO and --original-number NUMBER");
  DigestChoice choice;
  if (arguments.has("--issued")) {
    const auto values = arguments.values("--issued");
    const Window<Date> range = dateRange("--issued", values[0], values[1]);
    // The whole range is cut up here, before any request, so runDigest only has to index the
    // windows.
    choice.issued = dateWindows(range.from, range.to);
  } else if (arguments.has("--inserted")) {
    const auto values = arguments.values("--inserted");
    const Window<Moment> range = momentRange("--inserted", values[0], values[1]);
    choice.inserted = momentWindows(range.from, range.to);
  } else {
    choice.originalNumber = invoiceNumberValue(arguments.value("--original-number"));
  }
  return choice;
}

// Checks all arguments first, then lets streamListing ask for one request per window and page. An
// error in any option therefore shows before the first page is printed.
void runDigest(Session& session, const ParsedArguments& arguments) {
  const std::string direction = directionOf(arguments);
  const DigestChoice choice = digestChoiceOf(arguments);
  std::vector<std::pair<std::string_view, std::string>> additional;
  // Walks the table, not the command line, which keeps the elements in the schema's order.
  for (const AdditionalParameter& parameter : kAdditionalParameters) {
    if (arguments.has(parameter.option)) {
      additional.emplace_back(parameter.element, additionalValue(parameter.option, arguments.value(parameter.option)));
    }
  }
  const Operation& operation = operationNamed("queryInvoiceDigest");
  // The callback builds a new document each time, and only the page number and the window's bounds
  // differ. `window` indexes the chosen list, so it must stay below choice.windows().
  streamListing(session, operation, choice.windows(), [&](std::size_t window, int page) {
    requests::XmlDoc request = newSessionRequest(session, operation);
    xmlNode* root = requestRoot(request);
    addElement(root, "page", std::to_string(page));
    addElement(root, "invoiceDirection", direction);
    xmlNode* params = addElement(root, "invoiceQueryParams");
    xmlNode* mandatory = addElement(params, "mandatoryQueryParams");
    // Tests the lists in the same order as DigestChoice::windows(), so the index applies to the
    // list that was counted.
    if (!choice.issued.empty()) {
      xmlNode* issueDate = addElement(mandatory, "invoiceIssueDate");
      addElement(issueDate, "dateFrom", dateText(choice.issued[window].from));
      addElement(issueDate, "dateTo", dateText(choice.issued[window].to));
    } else if (!choice.inserted.empty()) {
      xmlNode* insDate = addElement(mandatory, "insDate");
      addElement(insDate, "dateTimeFrom", utcText(choice.inserted[window].from));
      addElement(insDate, "dateTimeTo", utcText(choice.inserted[window].to));
    } else {
      addElement(mandatory, "originalInvoiceNumber", choice.originalNumber);
    }
    // With no extra filter the container element is left out entirely instead of being sent empty.
    if (!additional.empty()) {
      xmlNode* extra = addElement(params, "additionalQueryParams");
      for (const auto& [element, value] : additional) addElement(extra, element, value);
    }
    return request;
  });
}

// --- invoice and check ----------------------------------------------------

constexpr OptionRule kInvoiceOptions[] = {
    {"--outbound", 0}, {"--inbound", 0}, {"--supplier", 1}, {"--batch-index", 1}, {"--output", 1}};
// The invoice options without --output. Both commands share invoiceNumberRequest, which reads only
// options found in both lists.
constexpr OptionRule kCheckOptions[] = {{"--outbound", 0}, {"--inbound", 0}, {"--supplier", 1}, {"--batch-index", 1}};

// The invoiceNumberQuery that invoice and check send.
requests::XmlDoc invoiceNumberRequest(Session& session, const Operation& operation, const ParsedArguments& arguments) {
  // All values are checked before the document is made, so bad input throws with no request half
  // built.
  const std::string number = invoiceNumberValue(arguments.positionals[0]);
  const std::string direction = directionOf(arguments);
  if (direction == "OUTBOUND" && arguments.has("--supplier")) {
    throw UsageError("--supplier goes with --inbound only: the service refuses a supplier for your own invoices");
  }
  // An empty string marks an option that was not given, and its element is then left out below.
  const std::string batchIndex =
      arguments.has("--batch-index") ? positiveNumberValue("--batch-index", arguments.value("--batch-index")) : "";
  const std::string supplier = arguments.has("--supplier") ? taxNumberValue("--supplier", arguments.value("--supplier")) : "";
  requests::XmlDoc request = newSessionRequest(session, operation);
  xmlNode* query = addElement(requestRoot(request), "invoiceNumberQuery");
  addElement(query, "invoiceNumber", number);
  addElement(query, "invoiceDirection", direction);
  if (!batchIndex.empty()) addElement(query, "batchIndex", batchIndex);
  if (!supplier.empty()) addElement(query, "supplierTaxNumber", supplier);
  return request;
}

// The text form skips the encoded invoice because runInvoice delivers its decoded bytes
// separately.
constexpr std::string_view kInvoiceNotShown[] = {"invoiceData"};

// Fetches one invoice and keeps the two results apart: the XML goes to the file or standard
// output, the data about it to standard error. With JSON a single object carries the data, and the
// invoice too if no file was named.
void runInvoice(Session& session, const ParsedArguments& arguments) {
  const Operation& operation = operationNamed("queryInvoiceData");
  const std::string output = arguments.value("--output");
  // Done before the download, so an unusable file name fails at once.
  if (arguments.has("--output")) checkOutputWritable(output);
  std::string invoice;
  const ServiceAnswer answer = downloadedTwice("the invoice " + codec::controlsAsSpaces(arguments.positionals[0]), [&] {
    ServiceAnswer asked = ask(session, operation, invoiceNumberRequest(session, operation, arguments));
    // Null for a refusal and also for an OK answer that found nothing; in both cases there is
    // nothing to decode and `invoice` is left alone.
    const xmlNode* result = asked.ok ? apiElement(asked.root(), "invoiceDataResult") : nullptr;
    if (result != nullptr) {
      const std::string flag = apiText(result, "compressedContentIndicator");
      // An XML boolean may be written "true" or "1", so both count as compressed; any other text,
      // an empty one included, counts as not compressed.
      invoice = invoiceBytesOf(apiText(result, "invoiceData"), flag == "true" || flag == "1" ? Compressed::Yes : Compressed::No);
    }
    return asked;
  });
  if (!answer.ok) return;
  Json elements = answerJson(answer.root());
  if (apiElement(answer.root(), "invoiceDataResult") == nullptr) {
    // Added to the answer's other elements, unlike showFields, which prints {"found": false} alone
    // for an empty answer.
    elements["found"] = false;
    if (session.form == OutputForm::Json) return printJson(session, elements);
    // Goes to standard error so that a redirected standard output stays empty and is not mistaken
    // for an invoice.
    session.err << "nothing matched: the service holds no such invoice\n";
    return;
  }
  // Written before anything is printed, so if this throws, no output suggests that the invoice was
  // saved.
  if (!output.empty()) writeOutputFile(output, invoice);
  if (session.form == OutputForm::Json) {
    if (output.empty()) elements["invoice"] = invoice;
    return printJson(session, elements);
  }
  // Standard output is reserved for the XML in this form, so the fields must not go to
  // session.out.
  session.err << fieldsText(elements.at("invoiceDataResult"), kInvoiceNotShown);
  // Uses the byte writer instead of session.out because the invoice must come out exactly as held.
  // A failed write ends the run, since a cut-off invoice could pass for a whole one.
  if (output.empty() && !platform::writeStandardOutputBytes(invoice)) {
    throw RunRefusal("the invoice could not be written to standard output");
  }
}

// Sends the same query as invoice but under its own operation, and prints the answer's fields with
// nothing left out.
void runCheck(Session& session, const ParsedArguments& arguments) {
  const Operation& operation = operationNamed("queryInvoiceCheck");
  const requests::XmlDoc request = invoiceNumberRequest(session, operation, arguments);
  const ServiceAnswer answer = ask(session, operation, request);
  if (answer.ok) showFields(session, answerJson(answer.root()));
}

// --- chain ----------------------------------------------------------------

constexpr OptionRule kChainOptions[] = {{"--outbound", 0}, {"--inbound", 0}, {"--tax-number", 1}};

// Lists a chain page by page. The values are checked once up front and captured by the callback,
// which repeats them in each page's request.
void runChain(Session& session, const ParsedArguments& arguments) {
  const std::string number = invoiceNumberValue(arguments.positionals[0]);
  const std::string direction = directionOf(arguments);
  const std::string taxNumber =
      arguments.has("--tax-number") ? taxNumberValue("--tax-number", arguments.value("--tax-number")) : "";
  const Operation& operation = operationNamed("queryInvoiceChainDigest");
  // A chain is not bounded by dates, so there is a single window and the callback ignores its
  // index.
  streamListing(session, operation, 1, [&](std::size_t, int page) {
    requests::XmlDoc request = newSessionRequest(session, operation);
    xmlNode* root = requestRoot(request);
    addElement(root, "page", std::to_string(page));
    xmlNode* query = addElement(root, "invoiceChainQuery");
    addElement(query, "invoiceNumber", number);
    addElement(query, "invoiceDirection", direction);
    if (!taxNumber.empty()) addElement(query, "taxNumber", taxNumber);
    return request;
  });
}

// The number before each handler is how many positionals it reads: 1 where the handler uses
// positionals[0], 0 for transactions and digest. The help texts repeat values that the handlers
// check, such as the status and category lists, so a change to one needs the other.
constexpr Subcommand kQueryCommands[] = {
    {"taxpayer", "TAXNUMBER",
     "Whether the tax number is valid, and the taxpayer's name and addresses.\n"
     "TAXNUMBER: 8 digits, or all 11 (12345678-2-41 or 12345678241).\n",
     {}, 1, runTaxpayer},
    {"status", "TRANSACTION_ID [--originals DIR]",
     "Each invoice's processing status and messages in the transaction.\n"
     "  --originals DIR   also write each invoice the transaction carried as DIR/INDEX.xml\n                    (DIR is made if missing; its parent must exist)\n",
     kStatusOptions, 1, runStatus},
    {"transactions", "(--from WHEN --to WHEN | --since SPAN) [--status RECEIVED|PROCESSING|SAVED|FINISHED|NOTIFIED]",
     "The transactions received in the range, every page and every 35-day window.\n"
     "WHEN: YYYY-MM-DD, today or yesterday (the start of that local day for --from,\n"
     "its end for --to), now, or a time such as 2026-12-15T10:00:00Z or\n"
     "2026-12-15T11:00:00+01:00.\n"
     "SPAN: back from now, in minutes (90) or with m, h or d (90m, 2h, 3d).\n",
     kTransactionOptions, 0, runTransactions},
    {"digest",
     "(--outbound|--inbound) (--issued FROM TO | --inserted FROM TO | --original-number NUMBER)\n"
     "       [--tax-number T] [--name TEXT] [--category C] [--payment-method M] [--currency CUR] [--source S]",
     "The invoices you issued (--outbound) or received (--inbound), every page and\n"
     "every 35-day window: --issued takes dates (YYYY-MM-DD, today or yesterday),\n"
     "--inserted takes WHEN (as transactions does).\n"
     "  --tax-number T      the partner's tax number      --name TEXT   the start of the partner's name\n"
     "  --category C        NORMAL, SIMPLIFIED, AGGREGATE --currency CUR  such as HUF\n"
     "  --payment-method M  TRANSFER, CASH, CARD, VOUCHER, OTHER\n"
     "  --source S          WEB, XML, MGM, OPG, OSZ\n",
     kDigestOptions, 0, runDigest},
    {"invoice", "NUMBER (--outbound|--inbound) [--supplier TAXNUMBER] [--batch-index N] [--output FILE]",
     "The invoice's XML exactly as the service holds it (uncompressed), to FILE or\n"
     "standard output; its audit data to standard error (or into the JSON).\n"
     "  --supplier TAXNUMBER  the supplier, when several issued the number (--inbound only)\n"
     "  --batch-index N       the modification's position in a batch\n",
     kInvoiceOptions, 1, runInvoice},
    {"check", "NUMBER (--outbound|--inbound) [--supplier TAXNUMBER] [--batch-index N]",
     "Whether exactly one valid invoice of the number is in the service (invoiceCheckResult).\n",
     kCheckOptions, 1, runCheck},
    {"chain", "NUMBER (--outbound|--inbound) [--tax-number T]",
     "The invoice and its modifications, every page.\n"
     "  --tax-number T  the customer's (--outbound) or supplier's (--inbound) tax number\n",
     kChainOptions, 1, runChain},
};

}  // namespace

// The span points into a constant array with static storage, so it stays valid for the whole run.
std::span<const Subcommand> queryCommands() { return kQueryCommands; }

}  // namespace service
