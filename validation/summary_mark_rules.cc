// The warnings over the summary's VAT marks: each rate, exemption, scope,
// reverse charge, margin scheme and VAT difference of the lines is in the
// summary and the other way round, and a summary entry that takes no VAT
// shows none.
#include <cstdio>
#include <set>

#include "validation/invoice_facts.h"

namespace validation {
namespace {

// What tells one mark from another under a VAT rate element; empty where
// the rate has no such mark.
using MarkKey = std::string (*)(const xmlNode* rate);

// Four decimals make equal numbers equal text: 0.27 and 0.270 both give "0.2700". A rate of 0 is a
// mark of its own, "0.0000"; only a missing percentage gives the empty key that sameMarks skips.
std::string percentageKey(const xmlNode* rate) {
  const auto value = numberAt(rate, "vatPercentage");
  if (!value) return "";
  char text[32];
  std::snprintf(text, sizeof text, "%.4f", *value);
  return text;
}
// Unlike a percentage, a VAT content of 0 or less counts as no mark.
std::string contentKey(const xmlNode* rate) {
  const auto value = numberAt(rate, "vatContent");
  if (!value || *value <= 0) return "";
  char text[32];
  std::snprintf(text, sizeof text, "%.4f", *value);
  return text;
}
std::string exemptionKey(const xmlNode* rate) { return textAt(rate, "vatExemption/case"); }
std::string outOfScopeKey(const xmlNode* rate) { return textAt(rate, "vatOutOfScope/case"); }
// This mark has no kinds to tell apart, so its presence alone gives one fixed key.
std::string reverseChargeKey(const xmlNode* rate) { return has(rate, "vatDomesticReverseCharge") ? "true" : ""; }
std::string marginKey(const xmlNode* rate) { return textAt(rate, "marginSchemeIndicator"); }
// The case and the rate make the mark together: the same case at 0.27 and at 0.05 is two marks,
// and the summary must show both. A missing rate is written as 0.0000.
std::string mismatchKey(const xmlNode* rate) {
  if (!has(rate, "vatAmountMismatch")) return "";
  const auto value = numberAt(rate, "vatAmountMismatch/vatRate");
  char text[32];
  std::snprintf(text, sizeof text, "%.4f", value.value_or(0));
  return textAt(rate, "vatAmountMismatch/case") + " at " + text;
}

// The two lists sameMarks compares, gathered for one invoice layout. The nodes are only pointed at
// and belong to the parsed document.
struct Sides {
  std::vector<const xmlNode*> lineRates;
  std::vector<const xmlNode*> summaryRates;
  const xmlNode* summary;  // where a mark the summary lacks is pointed at
};

Sides normalSides(const InvoiceContext& c) {
  Sides sides;
  // A line without normal amounts adds nothing, so lineRates stays empty when no line has them.
  for (const xmlNode* line : linesOf(c))
    if (const xmlNode* rate = elementAt(line, "lineAmountsNormal/lineVatRate")) sides.lineRates.push_back(rate);
  sides.summaryRates = elementsAt(c.invoice, "invoiceSummary/summaryNormal/summaryByVatRate/vatRate");
  sides.summary = elementAt(c.invoice, "invoiceSummary/summaryNormal");
  return sides;
}

// The same for simplified invoices, where the vatRate elements stand directly under the summary
// and not inside a summaryByVatRate entry.
Sides simplifiedSides(const InvoiceContext& c) {
  Sides sides;
  for (const xmlNode* line : linesOf(c))
    if (const xmlNode* rate = elementAt(line, "lineAmountsSimplified/lineVatRate")) sides.lineRates.push_back(rate);
  sides.summaryRates = elementsAt(c.invoice, "invoiceSummary/summarySimplified/vatRate");
  sides.summary = elementAt(c.invoice, "invoiceSummary/summarySimplified");
  return sides;
}

// The marks of the lines and of the summary are the same set. Nothing is
// judged without line amounts (a modification may give none).
void sameMarks(const Sides& sides, Hits& hits, MarkKey key, const char* element, const char* what) {
  // A null summary means the invoice has none of this layout, and so nothing to compare with or
  // point at. A summary that is there but shows no rates is still judged, and each mark of the
  // lines is then reported as missing.
  if (sides.lineRates.empty() || sides.summary == nullptr) return;
  std::set<std::string> inLines, inSummary;
  std::string last;  // the lines mostly share a mark: the set is searched once for each run of one
  for (const xmlNode* rate : sides.lineRates)
    if (std::string k = key(rate); !k.empty() && k != last) {
      // The key is copied into the set before it is moved into last, so the order matters. last
      // only spares repeats that follow each other, and the set takes care of the rest: 0.27,
      // 0.27, 0.05, 0.27 makes three inserts and two marks.
      inLines.insert(k);
      last = std::move(k);
    }
  // Repeats are not dropped on this side: two summary entries with the same unmatched mark give
  // two hits, each at its own element.
  for (const xmlNode* rate : sides.summaryRates) {
    const std::string k = key(rate);
    if (k.empty()) continue;
    inSummary.insert(k);
    if (!inLines.contains(k))
      hits.push_back({elementAt(rate, element), std::string("the summary has the ") + what + " " + k +
                                                    ", which no line has; the summary shows the lines' VAT marks"});
  }
  // Runs after the loop above because inSummary must be complete. Each missing mark is reported
  // once, in sorted order, at the summary as a whole. With 0.27 and 0.05 in the lines and 0.27 and
  // 0.18 in the summary, the hits are 0.1800 at its entry, then 0.0500 at the summary.
  for (const std::string& k : inLines)
    if (!inSummary.contains(k))
      hits.push_back({sides.summary, std::string("the lines have the ") + what + " " + k +
                                         ", which the summary does not show; add it to the summary"});
}

// This and the functions below give sameMarks the shape Rule::check asks for. The key function and
// the element path must speak of the same mark, as the path is looked up in the rate whose key had
// no match.
void percentages(const InvoiceContext& c, Hits& h) { sameMarks(normalSides(c), h, percentageKey, "vatPercentage", "VAT rate"); }
void exemptions(const InvoiceContext& c, Hits& h) { sameMarks(normalSides(c), h, exemptionKey, "vatExemption/case", "exemption"); }
void outOfScope(const InvoiceContext& c, Hits& h) {
  sameMarks(normalSides(c), h, outOfScopeKey, "vatOutOfScope/case", "out-of-scope case");
}
void reverseCharge(const InvoiceContext& c, Hits& h) {
  sameMarks(normalSides(c), h, reverseChargeKey, "vatDomesticReverseCharge", "domestic reverse charge mark");
}
void margins(const InvoiceContext& c, Hits& h) {
  sameMarks(normalSides(c), h, marginKey, "marginSchemeIndicator", "margin scheme");
}
// Points at the whole vatAmountMismatch element, because its key is made from both the case and
// the rate inside it.
void mismatches(const InvoiceContext& c, Hits& h) {
  sameMarks(normalSides(c), h, mismatchKey, "vatAmountMismatch", "VAT difference mark");
}
// Simplified invoices are compared by VAT content where normal ones are compared by percentage.
// The other marks use the same key functions in both layouts.
void contentsSimplified(const InvoiceContext& c, Hits& h) {
  sameMarks(simplifiedSides(c), h, contentKey, "vatContent", "VAT content");
}
void exemptionsSimplified(const InvoiceContext& c, Hits& h) {
  sameMarks(simplifiedSides(c), h, exemptionKey, "vatExemption/case", "exemption");
}
void outOfScopeSimplified(const InvoiceContext& c, Hits& h) {
  sameMarks(simplifiedSides(c), h, outOfScopeKey, "vatOutOfScope/case", "out-of-scope case");
}
void reverseChargeSimplified(const InvoiceContext& c, Hits& h) {
  sameMarks(simplifiedSides(c), h, reverseChargeKey, "vatDomesticReverseCharge", "domestic reverse charge mark");
}
void marginsSimplified(const InvoiceContext& c, Hits& h) {
  sameMarks(simplifiedSides(c), h, marginKey, "marginSchemeIndicator", "margin scheme");
}
void mismatchesSimplified(const InvoiceContext& c, Hits& h) {
  sameMarks(simplifiedSides(c), h, mismatchKey, "vatAmountMismatch", "VAT difference mark");
}

// A summary entry by VAT rate with the mark whose VAT is not 0.
void summaryMarkWithVat(const InvoiceContext& c, Hits& hits, const char* mark, const char* meaning) {
  // Walks the summaryByVatRate entries and not their vatRate children, because the VAT amounts
  // stand beside vatRate in the entry. mark names the child of vatRate to look for, and meaning
  // only fills in the message.
  for (const xmlNode* byRate : elementsAt(c.invoice, "invoiceSummary/summaryNormal/summaryByVatRate")) {
    const xmlNode* node = elementAt(byRate, std::string("vatRate/") + mark);
    // An entry without the mark is not this rule's concern, and the travel agency margin scheme is
    // let through even with VAT.
    if (node == nullptr || textAt(node, "") == "TRAVEL_AGENCY") continue;
    // Either amount is enough, and an absent one counts as no VAT: 0 with 270 in HUF is reported,
    // and so is a negative amount. An entry gives one hit even when both are not 0.
    const auto vat = numberAt(byRate, "vatRateVatData/vatRateVatAmount");
    const auto vatHuf = numberAt(byRate, "vatRateVatData/vatRateVatAmountHUF");
    if ((vat && *vat != 0) || (vatHuf && *vatHuf != 0))
      hits.push_back({node, std::string("the summary's ") + meaning +
                                " entry carries VAT; its vatRateVatAmount and vatRateVatAmountHUF must be 0"});
  }
}
void exemptSummaryWithVat(const InvoiceContext& c, Hits& h) { summaryMarkWithVat(c, h, "vatExemption", "VAT-exempt"); }
void outOfScopeSummaryWithVat(const InvoiceContext& c, Hits& h) {
  summaryMarkWithVat(c, h, "vatOutOfScope", "outside-the-scope-of-VAT");
}
void reverseChargeSummaryWithVat(const InvoiceContext& c, Hits& h) {
  summaryMarkWithVat(c, h, "vatDomesticReverseCharge", "domestic reverse charge");
}
// The margin scheme is the mark for which the TRAVEL_AGENCY exception is meant, as its row in the
// table says.
void marginSummaryWithVat(const InvoiceContext& c, Hits& h) { summaryMarkWithVat(c, h, "marginSchemeIndicator", "margin scheme"); }

constexpr Severity W = Severity::Warn;
constexpr Scope I = Scope::Invoice;
// 1 | 4 = 5: the categories whose rows below read the normal amounts.
constexpr unsigned kNormalAggregate = kNormal | kAggregate;

// The categories must fit the layout a check reads: a normalSides check on an invoice with only
// simplified amounts finds no line rates and reports nothing. The rows have invoice scope because
// the comparisons need all the lines at once; over a run of them, marks used only by other lines
// would look as if no line had them.
constexpr Rule kRules[] = {
    {"INCORRECT_SUMMARY_DATA_VAT_PERCENTAGE", W, kAllOperations, kNormalAggregate,
     "the VAT rates of the lines and of the summary differ", I, percentages},
    {"INCORRECT_SUMMARY_DATA_VAT_EXEMPTION", W, kAllOperations, kNormalAggregate,
     "the exemptions of the lines and of the summary differ", I, exemptions},
    {"INCORRECT_SUMMARY_DATA_VAT_EXEMPTION_NORMAL", W, kAllOperations, kNormalAggregate,
     "a VAT-exempt summary entry carries VAT", I, exemptSummaryWithVat},
    {"INCORRECT_SUMMARY_DATA_VAT_OUT_OF_SCOPE", W, kAllOperations, kNormalAggregate,
     "the out-of-scope cases of the lines and of the summary differ", I, outOfScope},
    {"INCORRECT_SUMMARY_DATA_VAT_OUT_OF_SCOPE_NORMAL", W, kAllOperations, kNormalAggregate,
     "an out-of-scope summary entry carries VAT", I, outOfScopeSummaryWithVat},
    {"INCORRECT_SUMMARY_DATA_VAT_DOMESTIC_REVERSE_CHARGE", W, kAllOperations, kNormalAggregate,
     "domestic reverse charge in the lines or in the summary only", I, reverseCharge},
    {"INCORRECT_SUMMARY_DATA_VAT_DOMESTIC_REVERSE_CHARGE_NORMAL", W, kAllOperations, kNormalAggregate,
     "a domestic reverse-charge summary entry carries VAT", I, reverseChargeSummaryWithVat},
    {"INCORRECT_SUMMARY_DATA_MARGIN_SCHEME_INDICATOR", W, kAllOperations, kNormalAggregate,
     "the margin schemes of the lines and of the summary differ", I, margins},
    {"INCORRECT_SUMMARY_DATA_MARGIN_SCHEME_INDICATOR_NORMAL", W, kAllOperations, kNormalAggregate,
     "a margin-scheme summary entry (not travel agency) carries VAT", I, marginSummaryWithVat},
    {"INCORRECT_SUMMARY_DATA_VAT_AMOUNT_MISMATCH_NORMAL", W, kAllOperations, kNormalAggregate,
     "the VAT difference marks of the lines and of the summary differ", I, mismatches},
    {"INCORRECT_SUMMARY_CALCULATION_VAT_CONTENT_SUMMARY_SIMPLIFIED", W, kAllOperations, kSimplified,
     "the VAT contents of the simplified lines and of the summary differ", I, contentsSimplified},
    {"INCORRECT_SUMMARY_CALCULATION_VAT_EXEMPTION_SUMMARY_SIMPLIFIED", W, kAllOperations, kSimplified,
     "the exemptions of the simplified lines and of the summary differ", I, exemptionsSimplified},
    {"INCORRECT_SUMMARY_CALCULATION_VAT_OUT_OF_SCOPE_SUMMARY_SIMPLIFIED", W, kAllOperations, kSimplified,
     "the out-of-scope cases of the simplified lines and of the summary differ", I, outOfScopeSimplified},
    {"INCORRECT_SUMMARY_CALCULATION_VAT_DOMESTIC_REVERSE_CHARGE_SUMMARY_SIMPLIFIED", W, kAllOperations, kSimplified,
     "domestic reverse charge in the simplified lines or in the summary only", I, reverseChargeSimplified},
    {"INCORRECT_SUMMARY_DATA_MARGIN_SCHEME_INDICATOR_SUMMARY_SIMPLIFIED", W, kAllOperations, kSimplified,
     "the margin schemes of the simplified lines and of the summary differ", I, marginsSimplified},
    {"INCORRECT_SUMMARY_CALCULATION_VAT_AMOUNT_MISMATCH_SUMMARY_SIMPLIFIED", W, kAllOperations, kSimplified,
     "the VAT difference marks of the simplified lines and of the summary differ", I, mismatchesSimplified},
};

}  // namespace

// allRules() copies these rows after the line mark rules and before the product fee rules, which
// sets their place among the findings.
std::span<const Rule> summaryMarkRules() { return kRules; }

}  // namespace validation
