#pragma once
// The service's validation rules, one row each: its code, its default
// severity, where it applies (operations, invoice categories), a one-line
// summary, and the check as a small function over the parsed invoice.
#include <libxml/tree.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "validation/finding.h"
#include "validation/validation_settings.h"

namespace validation {

// The invoice operation the file is sent with.
enum class Operation { Create, Modify, Storno };

// Where a rule applies: a set of operations and of invoice categories.
enum : unsigned { kCreate = 1, kModify = 2, kStorno = 4, kAllOperations = 7 };
enum : unsigned { kNormal = 1, kSimplified = 2, kAggregate = 4, kAllCategories = 7 };

// What a check sees: the document, the invoice it is about (one of a batch
// modification's, or the only one), and what the file does not say.
struct InvoiceContext {
  const xmlNode* root = nullptr;     // InvoiceData
  const xmlNode* invoice = nullptr;  // .../invoiceMain/invoice or .../batchInvoice/invoice
  // The invoice's lines (invoiceLines/line), gathered once for all the
  // rules; for a rule of Scope::Lines, the run of them it is given.
  std::span<const xmlNode* const> lines;
  // How many of the invoice's lines come before `lines` (0 but for a rule
  // run over the lines a few at a time).
  std::size_t linesBefore = 0;
  Operation operation = Operation::Create;
  const ValidationSettings* settings = nullptr;
  std::string today;            // YYYY-MM-DD by the clock, empty where none is given
  std::string configTaxNumber;  // the submitter's tax number (8 digits), where known
  // Whether the request will carry the invoice's electronicInvoiceHash;
  // nothing where no request is made (validate alone).
  std::optional<bool> electronicHashSent;
};

// One element a check found fault with, and why, for the person who mends it.
struct Hit {
  const xmlNode* at;
  std::string message;
};
using Hits = std::vector<Hit>;

// A rule is run once per document, or once for each invoice in it; or,
// where it judges each line on its own (its hits over a run of lines are
// its hits over each of those lines in turn, in order, and it reads
// nothing of the invoice's other lines), over the invoice's lines a few at
// a time, beside the other rules of that kind: Lines keeps every hit,
// FirstOfLines only the first (the rule is not run once it has one).
enum class Scope { Document, Invoice, Lines, FirstOfLines };

struct Rule {
  std::string_view code;
  Severity severity;  // the service's current one
  unsigned operations;
  unsigned categories;
  std::string_view summary;
  Scope scope;
  void (*check)(const InvoiceContext& invoice, Hits& hits);
};

// Every rule, in the order the findings are listed.
std::span<const Rule> allRules();
// The rule of that code, or null.
const Rule* findRule(std::string_view code);

// The rules of each group, joined by allRules().
std::span<const Rule> documentRules();
std::span<const Rule> lineRules();
std::span<const Rule> amountRules();
std::span<const Rule> lineMarkRules();
std::span<const Rule> summaryMarkRules();
std::span<const Rule> productFeeRules();

// "CREATE,MODIFY,STORNO" and "NORMAL,SIMPLIFIED,AGGREGATE" of a rule's sets.
std::string operationsText(unsigned operations);
std::string categoriesText(unsigned categories);

}  // namespace validation
