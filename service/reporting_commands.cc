/*
 * Offers the reporting subcommands as a fixed table: a row ties a name to its usage line, help
 * text, option rules, argument rule and the function that runs it. Nothing is sent or recorded
 * here; a caller takes the table through a read-only view and the work starts in the row's
 * function. The commands meet in the journal, as their help texts say: submit and annul record
 * requests there and are refused by earlier entries, while find and journal settle clear the
 * entries left unknown. The texts therefore name one another, and a rule changed in one usually
 * touches another.
 */
#include "service/reporting_commands.h"

#include "service/annul_command.h"
#include "service/find_command.h"
#include "service/journal_command.h"
#include "service/submit_command.h"

namespace service {
namespace {

// Only find passes its options through a table; the other rows give an empty list with
// kOwnArguments. Here --since is an alternative to --from with --to, as find's usage line shows,
// but the rules list only names and a number, so they cannot express that choice. In that usage
// line each of the three is followed by one value.
constexpr OptionRule kFindOptions[] = {{"--since", 1}, {"--from", 1}, {"--to", 1}};

// The texts are adjacent literals joined without a separator: each help line needs its own
// newline, and the second half of submit's usage starts with a blank to keep it apart from the
// first. Limits, defaults and exit statuses are plain words here, not derived from constants, so a
// change in the code must be repeated by hand. For instance, find's "a minute before to five
// minutes after" restates kBefore and kAfter of reporting_journal.cc, and the exit status 4 of
// submit is what tellBlocked sets for an unknown outcome.
constexpr Subcommand kReportingCommands[] = {
    {"submit", "[--operation create|modify|storno] FILE|DIR... [--wait SECONDS] [--electronic-hash] [--no-validate]"
     " [--check-numbers] [--again]",
     "Reports the invoices (InvoiceData of interface 3.0), up to 100 in one request with one token; more are\n"
     "sent as consecutive requests, each with a token of its own. Every file is checked before anything is sent.\n"
     "A request too large for the service's 10 MB limit is sent with every invoice gzipped.\n"
     "DIR stands for its *.xml files (not those of its subdirectories), in name order. Wildcards (* and ?) in\n"
     "FILE are expanded by the shell; on Windows, by the program itself.\n"
     "  --operation OP      CREATE, MODIFY or STORNO for the files after it, until the next one (default create)\n"
     "  --wait SECONDS      ask for the status until every invoice is DONE or ABORTED, for at most that long:\n"
     "                      exit status 1 when one is ABORTED, 4 when one is not yet (run invoice-service status\n"
     "                      TRANSACTION_ID later, as a line names it)\n"
     "  --electronic-hash   send each invoice's electronicInvoiceHash (SHA3-512)\n"
     "  --no-validate       do not run the service's rules first (as invoice-service validate does; any ERROR\n"
     "                      sends nothing, exit status 1; warnings are printed and the invoices sent)\n"
     "  --check-numbers     ask the service first (one query per number) whether each new invoice's number is\n"
     "                      taken (INVOICE_NUMBER_NOT_UNIQUE) and whether each modified or cancelled invoice\n"
     "                      is there (INVALID_INVOICE_REFERENCE); either sends nothing, exit status 1; a query\n"
     "                      that fails sends nothing, exit status 3\n"
     "  --again             report an invoice that the journal says the service took already\n"
     "Prints each request's transaction ID with its files, their indexes and invoice numbers; with --wait, each\n"
     "file's status and messages. A request whose answer is lost is never sent again: exit status 4 names its files.\n"
     "The journal (JOURNAL in config.ini) records every request before it leaves; an invoice (supplier, number,\n"
     "operation) whose earlier request went unanswered is refused (exit status 4) until find or journal settle\n"
     "settles it, and one the service took is refused (exit status 1) unless --again; one refused or ABORTED\n"
     "may be sent again.\n",
     {}, kOwnArguments, runSubmit},
    {"annul", "--code CODE --reason TEXT NUMBER... [--wait SECONDS] [--again]",
     "Asks the service to annul the reports of the invoice numbers (a technical annulment, up to 100).\n"
     "It takes effect only once the taxpayer approves it on the service's web interface;\n"
     "invoice-service status TXID shows its annulmentVerificationStatus.\n"
     "  --code CODE      ERRATIC_DATA, ERRATIC_INVOICE_NUMBER, ERRATIC_INVOICE_ISSUE_DATE or\n"
     "                   ERRATIC_ELECTRONIC_HASH_VALUE\n"
     "  --reason TEXT    why, 1 to 1024 characters\n"
     "  --wait SECONDS   ask for the status until every annulment is DONE or ABORTED, for at most that long\n"
     "  --again          annul a number that the journal says was annulled already\n"
     "NUMBER: the invoice number exactly as reported (no leading or trailing blanks).\n"
     "The journal's rules of submit apply to each number.\n",
     {}, kOwnArguments, runAnnul},
    {"find", "NUMBER... [--since SPAN|WHEN | --from WHEN --to WHEN]",
     "Finds the transactions that carried the invoice numbers, after a submission's answer was lost: lists the\n"
     "transactions of the window and opens the original request of each that a program sent.\n"
     "  --since SPAN|WHEN    the window from SPAN ago (90 minutes, 90m, 2h, 3d; at most 35d; default 60) or from\n"
     "                       WHEN up to now\n"
     "  --from WHEN --to WHEN  the window; WHEN is YYYY-MM-DD, today, yesterday, now or a timestamp such as\n"
     "                       2026-12-15T10:00:00Z\n"
     "Prints, for each number, the transaction, the index, the invoiceStatus and insDate, or \"not found in\n"
     "this window\"; a number reported twice is listed with both. Exit status 1 when a number was not found;\n"
     "3 when a page or a status could not be had: a number not seen is then \"cannot tell\", never \"not found\".\n"
     "A complete search settles the journal: a number found is taken there; a number not found is not taken,\n"
     "where the window covers its earlier request from a minute before to five minutes after.\n",
     kFindOptions, kOneOrMore, runFind},
    {"journal", "[--since WHEN] [--number NUMBER] | settle NUMBER --not-taken",
     "Lists what submit and annul sent and how each index ended: time, operation, transaction, index, file,\n"
     "invoice number, outcome (taken, unknown, refused, not sent, not taken) and the last status learned.\n"
     "  --since WHEN       only requests sent from then on (YYYY-MM-DD or a time such as 2026-12-15T10:00:00Z)\n"
     "  --number NUMBER    only that invoice number\n"
     "settle NUMBER --not-taken   records, with your user name and the time, that the service did not take the\n"
     "                   number's requests whose outcome is unknown, so that it may be sent again.\n",
     {}, kOwnArguments, runJournal},
};

}  // namespace

// The view points into the constant table, which lasts as long as the program, so callers may keep
// it and own nothing. Its length follows the array: a new row needs no change here.
std::span<const Subcommand> reportingCommands() { return kReportingCommands; }

}  // namespace service
