// The rules over the invoice's lines and the VAT marks of lines and
// summary: numbering, line modifications, content, the VAT rates and codes,
// normal and simplified amounts in the right category.
#include <charconv>
#include <set>

#include "validation/invoice_facts.h"

namespace validation {
namespace {

void lineNumbersSequential(const InvoiceContext& c, Hits& hits) {
  // Counting goes on from the lines that came before: with linesBefore 0 the first line must be 1,
  // with linesBefore 5 it must be 6.
  std::size_t expected = c.linesBefore + 1;
  for (const xmlNode* line : linesOf(c)) {
    const xmlNode* number = elementAt(line, "lineNumber");
    char digits[24];
    // to_chars writes no closing null, so the length comes from the pointer it returns. 24
    // characters hold any 64-bit count, which has at most 20 digits.
    const auto written = std::to_chars(digits, digits + sizeof digits, expected).ptr;
    // Compared as text, not as a number: "01" or " 1" is a mismatch where 1 is expected, and so is
    // a line without lineNumber, whose text is empty.
    if (textAt(number, "") != std::string_view(digits, static_cast<std::size_t>(written - digits))) {
      hits.push_back({number, "line numbers must count 1, 2, 3... without gaps or repeats; expected " +
                                  std::to_string(expected) + " here, found " + textAt(number, "")});
      // One gap shifts all that follows: for 1, 2, 4, 5 the finding is "expected 3 here, found 4",
      // and going on would report 5 as well for the same cause.
      return;
    }
    ++expected;
  }
}

void linesMissing(const InvoiceContext& c, Hits& hits) {
  // With no line to point at, the finding stands at the invoice element. The table gives this rule
  // to new invoices and stornos; it does not ask a plain modification for lines.
  if (linesOf(c).empty()) hits.push_back({c.invoice, "the invoice needs at least one line (invoiceLines/line)"});
}

void lineReferenceUnique(const InvoiceContext& c, Hits& hits) {
  std::set<std::string> seen;
  for (const xmlNode* line : linesOf(c)) {
    const xmlNode* reference = elementAt(line, "lineModificationReference/lineNumberReference");
    // The null test must come first: a line without a reference would otherwise put an empty text
    // in the set, and the next such line would count as a repeat. insert gives false from the
    // second occurrence on, so a number used three times gives two findings, at the second and the
    // third.
    if (reference != nullptr && !seen.insert(textAt(reference, "")).second)
      hits.push_back({reference, "line " + textAt(reference, "") +
                                     " is referenced twice; show all changes of one line in a single line"});
  }
}

void mandatoryLineContent(const InvoiceContext& c, Hits& hits) {
  for (const xmlNode* line : linesOf(c)) {
    // A line that is not new is held to this rule just when it has lineExpressionIndicator, be it
    // true or false; without it, such a line need not repeat its description.
    if (!isNewLine(c, line) && !has(line, "lineExpressionIndicator")) continue;
    const bool expressed = flagAt(line, "lineExpressionIndicator");
    std::vector<std::string> missing;
    // lineDescription is required of each line that gets here, the other three only when the
    // indicator is true. With the indicator true and just a description and a quantity, the line
    // gets one finding: "lacks unitOfMeasure, unitPrice".
    for (const char* name : {"lineDescription", "quantity", "unitOfMeasure", "unitPrice"})
      if ((expressed || std::string_view(name) == "lineDescription") && !has(line, name)) missing.push_back(name);
    if (missing.empty()) continue;
    std::string list;
    for (const auto& name : missing) list += (list.empty() ? "" : ", ") + name;
    hits.push_back({line, "line " + textAt(line, "lineNumber") + " lacks " + list +
                              (expressed ? " (required when lineExpressionIndicator is true)" : "")});
  }
}

void lineModificationExpected(const InvoiceContext& c, Hits& hits) {
  // There is no isNewLine test here: a line that a modification adds needs the reference just as
  // one that changes an earlier line does.
  for (const xmlNode* line : linesOf(c))
    if (!has(line, "lineModificationReference"))
      hits.push_back({line, "line " + textAt(line, "lineNumber") +
                                " of a modification needs lineModificationReference (lineNumberReference, lineOperation)"});
}

void lineModificationNotExpected(const InvoiceContext& c, Hits& hits) {
  for (const xmlNode* line : linesOf(c))
    if (const xmlNode* reference = elementAt(line, "lineModificationReference"))
      hits.push_back({reference, "a new invoice's line must not have lineModificationReference"});
}

void lineOperationModify(const InvoiceContext& c, Hits& hits) {
  for (const xmlNode* line : linesOf(c)) {
    const xmlNode* operation = elementAt(line, "lineModificationReference/lineOperation");
    // A missing lineOperation gives empty text and passes this rule; only the exact word MODIFY is
    // reported.
    if (textAt(operation, "") == "MODIFY")
      hits.push_back({operation, "lineOperation must be CREATE: a modification adds lines that show the change"});
  }
}

// The VAT rate elements of the lines and of the summary.
std::vector<const xmlNode*> lineRates(const InvoiceContext& c) {
  std::vector<const xmlNode*> rates;
  // Lines without a VAT rate element are left out, so positions in the result do not match line
  // positions; the checks report at the element itself and need no line index.
  for (const xmlNode* line : linesOf(c))
    if (const xmlNode* rate = lineVatRateOf(line)) rates.push_back(rate);
  return rates;
}

std::string listText(const std::vector<double>& rates) {
  std::string text;
  for (double rate : rates) {
    // to_string writes six decimals: 0.270000 is cut to 0.27. The decimal point stops the
    // stripping of zeros, so the text cannot run empty, and 1.000000 becomes "1." until the step
    // after it takes the point off.
    std::string number = std::to_string(rate);
    while (number.back() == '0') number.pop_back();
    if (number.back() == '.') number.pop_back();
    text += (text.empty() ? "" : ", ") + number;
  }
  return text;
}

void checkRates(const InvoiceContext& c, const std::vector<const xmlNode*>& rates, Hits& hits) {
  // Any category other than SIMPLIFIED, an empty one included, is checked by vatPercentage. The
  // list comes from c.settings, which must not be null.
  const bool simplified = categoryOf(c) == "SIMPLIFIED";
  const auto& allowed = simplified ? c.settings->vatContents : c.settings->vatPercentages;
  const char* element = simplified ? "vatContent" : "vatPercentage";
  const std::string delivery = deliveryDateOf(c);
  for (const xmlNode* rate : rates) {
    const auto value = numberAt(rate, element);
    // A rate without the element, such as one that carries an exemption instead, has no value here
    // and passes; so does a text that is no number.
    if (!value || rateAllowed(allowed, *value, delivery, isModification(c))) continue;
    // The message lists what would have been accepted, filtered by the same rateAllowed call as
    // the check, so a rate that is in the settings but not accepted for this delivery date is not
    // offered to the user.
    std::vector<double> list;
    for (const auto& dated : allowed)
      if (rateAllowed(allowed, dated.rate, delivery, isModification(c))) list.push_back(dated.rate);
    hits.push_back({elementAt(rate, element), std::string(element) + " " + textAt(rate, element) + " is not a rate the service takes for a " +
                                                  (simplified ? "simplified" : "normal or aggregate") +
                                                  " invoice of this delivery date (" + listText(list) + ")"});
  }
}

void invalidVatData(const InvoiceContext& c, Hits& hits) {
  checkRates(c, lineRates(c), hits);
  checkRates(c, summaryVatRatesOf(c), hits);
}

// A code under the VAT rate element (vatExemption/case and its kin) that is
// not one of the service's list; UNKNOWN only for a modification without a
// master invoice.
void checkCodes(const InvoiceContext& c, const std::vector<const xmlNode*>& rates, const char* path,
                std::span<const std::string_view> codes, Hits& hits) {
  // Both halves are needed: a modification without the flag, or a new invoice that sets it, still
  // gets UNKNOWN reported.
  const bool unknownAllowed = isModification(c) && flagAt(c.invoice, "invoiceReference/modifyWithoutMaster");
  for (const xmlNode* rate : rates) {
    const xmlNode* code = elementAt(rate, path);
    // The path picks the kind of mark: when vatExemption/case is checked, a rate that gives a
    // percentage or an out-of-scope code has no such element and is skipped.
    if (code == nullptr) continue;
    const std::string value = textAt(code, "");
    bool known = unknownAllowed && value == "UNKNOWN";
    // The match is exact, letter case and blanks included. UNKNOWN is in none of the three lists
    // below, so it can pass only by the starting value of known.
    for (std::string_view allowed : codes) known = known || value == allowed;
    if (known) continue;
    std::string list;
    for (std::string_view allowed : codes) list += (list.empty() ? "" : ", ") + std::string(allowed);
    hits.push_back({code, std::string(path) + " \"" + value + "\" is not one of " + list +
                              (value == "UNKNOWN" ? " (UNKNOWN only for a modification with modifyWithoutMaster true)" : "")});
  }
}

// The messages print these lists in this order. A code added to one of them is accepted in lines
// and in the summary alike, since each pair of rules shares its list.
constexpr std::string_view kExemptions[] = {"AAM", "TAM", "KBAET", "KBAUK", "EAM", "NAM"};
constexpr std::string_view kOutOfScope[] = {"ATK", "EUFAD37", "EUFADE", "EUE", "HO"};
constexpr std::string_view kMismatch[] = {"REFUNDABLE_VAT", "NONREFUNDABLE_VAT"};

// The line and summary forms differ just in where the rates come from; they are separate functions
// because each table row has its own code and scope.
void lineExemption(const InvoiceContext& c, Hits& h) { checkCodes(c, lineRates(c), "vatExemption/case", kExemptions, h); }
void summaryExemption(const InvoiceContext& c, Hits& h) { checkCodes(c, summaryVatRatesOf(c), "vatExemption/case", kExemptions, h); }
void lineOutOfScope(const InvoiceContext& c, Hits& h) { checkCodes(c, lineRates(c), "vatOutOfScope/case", kOutOfScope, h); }
void summaryOutOfScope(const InvoiceContext& c, Hits& h) { checkCodes(c, summaryVatRatesOf(c), "vatOutOfScope/case", kOutOfScope, h); }
void lineMismatch(const InvoiceContext& c, Hits& h) { checkCodes(c, lineRates(c), "vatAmountMismatch/case", kMismatch, h); }
void summaryMismatch(const InvoiceContext& c, Hits& h) { checkCodes(c, summaryVatRatesOf(c), "vatAmountMismatch/case", kMismatch, h); }

void checkMismatchRates(const InvoiceContext& c, const std::vector<const xmlNode*>& rates, Hits& hits) {
  for (const xmlNode* rate : rates) {
    const auto value = numberAt(rate, "vatAmountMismatch/vatRate");
    // The last argument is a fixed false where checkRates passes isModification(c), so a
    // modification gets no different treatment here. The same list, mismatchRates, serves whatever
    // the invoice's category.
    if (value && !rateAllowed(c.settings->mismatchRates, *value, deliveryDateOf(c), false))
      hits.push_back({elementAt(rate, "vatAmountMismatch/vatRate"),
                      "vatAmountMismatch/vatRate " + textAt(rate, "vatAmountMismatch/vatRate") + " is not a rate the service takes"});
  }
}
void lineMismatchRate(const InvoiceContext& c, Hits& h) { checkMismatchRates(c, lineRates(c), h); }
void summaryMismatchRate(const InvoiceContext& c, Hits& h) { checkMismatchRates(c, summaryVatRatesOf(c), h); }

// An element of one kind of rate under the other kind of amounts.
void wrongRateKind(std::span<const xmlNode* const> rates, bool simplifiedAmounts, const char* element, Hits& hits) {
  // simplifiedAmounts changes the wording alone; the caller has already picked the rates, so its
  // path and this flag must agree. Each rate that has the element gives a finding.
  for (const xmlNode* rate : rates)
    if (const xmlNode* node = elementAt(rate, element))
      hits.push_back({node, std::string(element) + (simplifiedAmounts ? " belongs to normal amounts; a simplified one gives vatContent"
                                                                      : " belongs to simplified amounts; a normal one gives vatPercentage")});
}
// The lines' VAT rate elements under their amounts at `amounts`, in document order.
std::vector<const xmlNode*> linesAt(const InvoiceContext& c, std::string_view amounts) {
  std::vector<const xmlNode*> found;
  for (const xmlNode* line : linesOf(c)) {
    // elementsAt follows repeated elements, so a line adds as many entries as it has matching
    // rates; elementAt would keep just the first.
    const auto under = elementsAt(line, amounts);
    found.insert(found.end(), under.begin(), under.end());
  }
  return found;
}
void lineContentInNormal(const InvoiceContext& c, Hits& h) {
  // The kind is judged by the element the rate stands under, not by invoiceCategory, so the rule
  // can run for all categories, even where the amounts themselves are of the wrong kind.
  wrongRateKind(linesAt(c, "lineAmountsNormal/lineVatRate"), false, "vatContent", h);
}
void linePercentageInSimplified(const InvoiceContext& c, Hits& h) {
  wrongRateKind(linesAt(c, "lineAmountsSimplified/lineVatRate"), true, "vatPercentage", h);
}
void summaryContentInNormal(const InvoiceContext& c, Hits& h) {
  // The normal summary has one step more than the simplified one, summaryByVatRate, and each
  // repetition of it is followed, so several rates can be reported.
  wrongRateKind(elementsAt(c.invoice, "invoiceSummary/summaryNormal/summaryByVatRate/vatRate"), false, "vatContent", h);
}
void summaryPercentageInSimplified(const InvoiceContext& c, Hits& h) {
  wrongRateKind(elementsAt(c.invoice, "invoiceSummary/summarySimplified/vatRate"), true, "vatPercentage", h);
}

// Amounts of the other category's kind.
void foreignAmounts(const InvoiceContext& c, std::string_view path, const char* what, Hits& hits) {
  for (const xmlNode* node : elementsAt(c.invoice, path)) {
    hits.push_back({node, std::string(what) + " (invoiceCategory " + categoryOf(c) + ")"});
    return;
  }
}
// The first line with amounts of the other category's kind.
void foreignLineAmounts(const InvoiceContext& c, std::string_view path, const char* what, Hits& hits) {
  for (const xmlNode* line : linesOf(c))
    if (const xmlNode* node = elementAt(line, path)) {
      hits.push_back({node, std::string(what) + " (invoiceCategory " + categoryOf(c) + ")"});
      return;
    }
}
void simplifiedLinesInNormal(const InvoiceContext& c, Hits& h) {
  // The same condition as the warning simplifiedAmountsInNormal, but an error given once, at the
  // first such line; an invoice that meets it gets findings from both rules.
  foreignLineAmounts(c, "lineAmountsSimplified", "a normal or aggregate invoice cannot have simplified line amounts", h);
}
void simplifiedSummaryInNormal(const InvoiceContext& c, Hits& h) {
  foreignAmounts(c, "invoiceSummary/summarySimplified", "a normal or aggregate invoice cannot have a simplified summary", h);
}
void normalLinesInSimplified(const InvoiceContext& c, Hits& h) {
  foreignLineAmounts(c, "lineAmountsNormal", "a simplified invoice cannot have normal line amounts", h);
}
void normalSummaryInSimplified(const InvoiceContext& c, Hits& h) {
  foreignAmounts(c, "invoiceSummary/summaryNormal", "a simplified invoice cannot have a normal summary", h);
}

// Warnings of the lines.

void normalAmountsMissing(const InvoiceContext& c, Hits& hits) {
  // A line that is not new may leave its amounts out without a warning.
  for (const xmlNode* line : linesOf(c))
    if (isNewLine(c, line) && !has(line, "lineAmountsNormal"))
      hits.push_back({line, "line " + textAt(line, "lineNumber") + " has no amounts (lineAmountsNormal)"});
}

void simplifiedAmountsMissing(const InvoiceContext& c, Hits& hits) {
  for (const xmlNode* line : linesOf(c))
    if (isNewLine(c, line) && !has(line, "lineAmountsSimplified"))
      hits.push_back({line, "line " + textAt(line, "lineNumber") + " has no amounts (lineAmountsSimplified)"});
}

void aggregateDataMissing(const InvoiceContext& c, Hits& hits) {
  for (const xmlNode* line : linesOf(c))
    if (isNewLine(c, line) && !has(line, "aggregateInvoiceLineData"))
      hits.push_back({line, "line " + textAt(line, "lineNumber") +
                                " of an aggregate invoice needs aggregateInvoiceLineData (its delivery date)"});
}

void referenceToOwnLine(const InvoiceContext& c, Hits& hits) {
  for (const xmlNode* line : linesOf(c))
    for (const xmlNode* other : elementsAt(line, "referencesToOtherLines/referenceToOtherLine"))
      if (textAt(other, "") == textAt(line, "lineNumber"))
        hits.push_back({other, "line " + textAt(line, "lineNumber") + " refers to itself; name the other line"});
}

void ownUnitMissing(const InvoiceContext& c, Hits& hits) {
  for (const xmlNode* line : linesOf(c))
    if (const xmlNode* unit = elementAt(line, "unitOfMeasure"); textAt(unit, "") == "OWN" && !has(line, "unitOfMeasureOwn"))
      hits.push_back({unit, "line " + textAt(line, "lineNumber") + " gives its own unit of measure (OWN) but not which: "
                                                                  "add unitOfMeasureOwn"});
}

void simplifiedAmountsInNormal(const InvoiceContext& c, Hits& hits) {
  for (const xmlNode* line : linesOf(c)) {
    const xmlNode* amounts = elementAt(line, "lineAmountsSimplified");
    if (amounts == nullptr) continue;
    const xmlNode* content = elementAt(amounts, "lineVatRate/vatContent");
    // Points at vatContent where there is one, and otherwise at the amounts element, which cannot
    // be null at this step.
    hits.push_back({content != nullptr ? content : amounts,
                    "line " + textAt(line, "lineNumber") + " has a simplified invoice's amounts (lineAmountsSimplified) on a "
                                                           "normal or aggregate invoice; give lineAmountsNormal"});
  }
}

void aggregateDataInOther(const InvoiceContext& c, Hits& hits) {
  // Does not test the category itself: in a row that included kAggregate it would report rightful
  // data, with a message saying that the category is AGGREGATE, not AGGREGATE.
  for (const xmlNode* line : linesOf(c))
    if (const xmlNode* data = elementAt(line, "aggregateInvoiceLineData"))
      hits.push_back({data, "line " + textAt(line, "lineNumber") + " has aggregate invoice data, but the invoice's "
                                                                   "category is " + categoryOf(c) + ", not AGGREGATE"});
}

constexpr Severity E = Severity::Error;
constexpr Severity W = Severity::Warn;
constexpr Scope I = Scope::Invoice;
constexpr Scope L = Scope::Lines;
constexpr Scope F = Scope::FirstOfLines;
constexpr unsigned kModifyStorno = kModify | kStorno;
constexpr unsigned kNormalAggregate = kNormal | kAggregate;

// lineModificationExpected and lineModificationNotExpected test no operation themselves, so the
// operation column must keep them apart: the first in a kCreate row would report each new
// invoice's line for lacking what the second forbids. FirstOfLines goes with functions that return
// after one finding at a line; Invoice also goes with some that can report several times, such as
// invalidVatData. Errors stand first, warnings after them.
constexpr Rule kRules[] = {
    {"INVOICE_LINE_MISSING", E, kCreate | kStorno, kAllCategories, "an invoice without lines", I, linesMissing},
    {"LINE_NUMBER_NOT_SEQUENTIAL", E, kAllOperations, kAllCategories, "line numbers not 1, 2, 3...", F, lineNumbersSequential},
    {"LINE_NUMBER_REFERENCE_NOT_UNIQUE", E, kModifyStorno, kAllCategories, "a line referenced twice", I, lineReferenceUnique},
    {"MANDATORY_LINE_CONTENT_MISSING", E, kAllOperations, kAllCategories, "description, quantity, unit or unit price missing",
     L, mandatoryLineContent},
    {"LINE_MODIFICATION_EXPECTED", E, kModifyStorno, kAllCategories, "a modification's line without lineModificationReference",
     L, lineModificationExpected},
    {"LINE_MODIFICATION_NOT_EXPECTED", E, kCreate, kAllCategories, "a new invoice's line with lineModificationReference", L,
     lineModificationNotExpected},
    {"INVALID_LINE_OPERATION", E, kModifyStorno, kAllCategories, "lineOperation MODIFY", L, lineOperationModify},
    {"INVALID_VAT_DATA", E, kAllOperations, kAllCategories, "a VAT rate or VAT content the service does not take", I,
     invalidVatData},
    {"INVALID_LINE_VAT_EXEMPTION_CODE", E, kAllOperations, kAllCategories, "an unknown vatExemption/case in a line", L,
     lineExemption},
    {"INVALID_SUMMARY_VAT_EXEMPTION_CODE", E, kAllOperations, kAllCategories, "an unknown vatExemption/case in the summary",
     I, summaryExemption},
    {"INVALID_LINE_VAT_OUT_OF_SCOPE_CODE", E, kAllOperations, kAllCategories, "an unknown vatOutOfScope/case in a line", L,
     lineOutOfScope},
    {"INVALID_SUMMARY_VAT_OUT_OF_SCOPE_CODE", E, kAllOperations, kAllCategories,
     "an unknown vatOutOfScope/case in the summary", I, summaryOutOfScope},
    {"INVALID_LINE_VAT_AMOUNT_MISMATCH_CODE", E, kAllOperations, kAllCategories,
     "an unknown vatAmountMismatch/case in a line", L, lineMismatch},
    {"INVALID_SUMMARY_VAT_AMOUNT_MISMATCH_CODE", E, kAllOperations, kAllCategories,
     "an unknown vatAmountMismatch/case in the summary", I, summaryMismatch},
    {"INVALID_LINE_VAT_AMOUNT_MISMATCH_VAT_RATE", E, kAllOperations, kAllCategories,
     "a vatAmountMismatch/vatRate the service does not take, in a line", L, lineMismatchRate},
    {"INVALID_SUMMARY_VAT_AMOUNT_MISMATCH_VAT_RATE", E, kAllOperations, kAllCategories,
     "a vatAmountMismatch/vatRate the service does not take, in the summary", I, summaryMismatchRate},
    {"INVALID_LINE_VAT_RATE_NORMAL", E, kAllOperations, kAllCategories, "vatContent in a line's normal amounts", L,
     lineContentInNormal},
    {"INVALID_LINE_VAT_RATE_SIMPLIFIED", E, kAllOperations, kAllCategories, "vatPercentage in a line's simplified amounts",
     L, linePercentageInSimplified},
    {"INVALID_SUMMARY_VAT_RATE_NORMAL", E, kAllOperations, kAllCategories, "vatContent in the normal summary", I,
     summaryContentInNormal},
    {"INVALID_SUMMARY_VAT_RATE_SIMPLIFIED", E, kAllOperations, kAllCategories, "vatPercentage in the simplified summary", I,
     summaryPercentageInSimplified},
    {"LINE_SUMMARY_TYPE_MISMATCH_LINE_SIMPLIFIED", E, kAllOperations, kNormalAggregate,
     "simplified line amounts on a normal or aggregate invoice", F, simplifiedLinesInNormal},
    {"LINE_SUMMARY_TYPE_MISMATCH_SUMMARY_SIMPLIFIED", E, kAllOperations, kNormalAggregate,
     "a simplified summary on a normal or aggregate invoice", I, simplifiedSummaryInNormal},
    {"LINE_SUMMARY_TYPE_MISMATCH_LINE_NORMAL", E, kAllOperations, kSimplified, "normal line amounts on a simplified invoice",
     F, normalLinesInSimplified},
    {"LINE_SUMMARY_TYPE_MISMATCH_SUMMARY_NORMAL", E, kAllOperations, kSimplified, "a normal summary on a simplified invoice",
     I, normalSummaryInSimplified},
    {"INCORRECT_LINE_DATA_LINE_AMOUNTS_NORMAL_MANDATORY", W, kAllOperations, kNormalAggregate,
     "a new line without lineAmountsNormal", L, normalAmountsMissing},
    {"INCORRECT_LINE_DATA_LINE_AMOUNTS_SIMPLIFIED_MANDATORY", W, kAllOperations, kSimplified,
     "a new line without lineAmountsSimplified", L, simplifiedAmountsMissing},
    {"INCORRECT_LINE_DATA_AGGREGATE_INV_LINE_DATA_MANDATORY", W, kAllOperations, kAggregate,
     "an aggregate invoice's new line without aggregateInvoiceLineData", L, aggregateDataMissing},
    {"INCORRECT_LINE_DATA_SELF_LINE_NUMBER", W, kAllOperations, kAllCategories, "a line refers to itself", L,
     referenceToOwnLine},
    {"INCORRECT_LINE_DATA_UOM_INCOMPLETE", W, kAllOperations, kAllCategories, "unit of measure OWN without unitOfMeasureOwn",
     L, ownUnitMissing},
    {"INCORRECT_LINE_DATA_LINE_AMOUNTS_SIMPLIFIED_NOT_ALLOWED", W, kAllOperations, kNormalAggregate,
     "simplified line amounts on a normal or aggregate invoice", L, simplifiedAmountsInNormal},
    {"INCORRECT_LINE_DATA_AGGREGATE_INVOICE_LINE_DATA", W, kAllOperations, kNormal | kSimplified,
     "aggregate invoice line data on a normal or simplified invoice", L, aggregateDataInOther},
};

}  // namespace

// A view of the static table: no row is copied, and none can be changed through it.
std::span<const Rule> lineRules() { return kRules; }

}  // namespace validation
