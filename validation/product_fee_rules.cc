// The warnings over the environmental product fee: a line's fee content and
// its obligation, the product codes the fee is reckoned by, and the
// summary that shows the lines' fees by product code.
#include <cmath>
#include <cstdio>
#include <map>
#include <set>

#include "validation/invoice_facts.h"

namespace validation {
namespace {

// Most lines have no fee: they are passed over without gathering anything.
std::vector<const xmlNode*> feeContentsOf(const xmlNode* line) {
  // An empty list stands for a line without fee data, so callers can loop over it or test it with
  // empty() alike.
  if (!has(line, "lineProductFeeContent")) return {};
  return elementsAt(line, "lineProductFeeContent");
}
// The summary elements themselves, for the rules that ask only whether the invoice has a summary.
std::vector<const xmlNode*> feeSummariesOf(const InvoiceContext& c) { return elementsAt(c.invoice, "productFeeSummary"); }
// The fee entries inside the summary, for the rules that compare codes. This list can be empty
// while feeSummariesOf is not, when a summary holds no entries.
std::vector<const xmlNode*> summaryFeeDataOf(const InvoiceContext& c) {
  return elementsAt(c.invoice, "productFeeSummary/productFeeData");
}
std::string categoryOfFee(const xmlNode* fee) { return textAt(fee, "productFeeCode/productCodeCategory"); }
// The two kinds accepted as product fee codes. Empty text is neither, so rules that pass over a
// fee without a category test categoryNode first.
bool feeCategory(const std::string& category) { return category == "CSK" || category == "KT"; }
std::string takeoverOf(const xmlNode* line) { return textAt(line, "productFeeClause/productFeeTakeoverData/takeoverReason"); }

// The element rather than its text, so that a hit can point at it; the rules test for null where a
// fee may lack it.
const xmlNode* categoryNode(const xmlNode* fee) { return elementAt(fee, "productFeeCode/productCodeCategory"); }
const xmlNode* valueNode(const xmlNode* fee) { return elementAt(fee, "productFeeCode/productCodeValue"); }

std::string lineText(const xmlNode* line) { return "line " + textAt(line, "lineNumber"); }

// Product codes of the lines.

void takeoverWithoutFeeCode(const InvoiceContext& c, Hits& hits) {
  // The fees of a line are judged together and give at most one hit: VTSZ beside KT passes, while
  // VTSZ beside OWN is reported once, at the first fee's category.
  for (const xmlNode* line : linesOf(c)) {
    const auto fees = feeContentsOf(line);
    // A line on ground 01 without fee data is left alone here, and fees.front() below needs a list
    // that is not empty.
    if (takeoverOf(line) != "01" || fees.empty()) continue;
    bool any = false;
    for (const xmlNode* fee : fees) any = any || feeCategory(categoryOfFee(fee));
    if (!any)
      hits.push_back({categoryNode(fees.front()), lineText(line) + " takes over the fee obligation on ground 01, so its "
                                                  "product fee code must be of the kind CSK or KT"});
  }
}

// Judges only fees of the kind VTSZ that have a value, each on its own, so one line can give
// several hits.
void takeoverVtszValue(const InvoiceContext& c, Hits& hits) {
  for (const xmlNode* line : linesOf(c)) {
    if (takeoverOf(line) != "01") continue;
    for (const xmlNode* fee : feeContentsOf(line)) {
      const std::string value = textAt(valueNode(fee), "");
      if (categoryOfFee(fee) != "VTSZ" || valueNode(fee) == nullptr) continue;
      bool petroleum = false;
      // The number only has to begin with one of these: 34031910 passes by 3403, and 27102011 by
      // 271020, but 2710 alone is too short to match any.
      for (const char* prefix : {"271019", "271020", "3403", "3819"}) petroleum = petroleum || value.starts_with(prefix);
      if (!petroleum)
        hits.push_back({valueNode(fee), lineText(line) + ": on takeover ground 01 the customs tariff number (VTSZ) of "
                                        "the fee must be a petroleum product's (271019, 271020, 3403 or 3819...), not " +
                                            value});
    }
  }
}

// The KT code is compared whole, unlike the tariff numbers above: 601 passes and 6011 is reported.
// Fees of other kinds are not judged here.
void takeoverKtValue(const InvoiceContext& c, Hits& hits) {
  for (const xmlNode* line : linesOf(c)) {
    if (takeoverOf(line) != "01") continue;
    for (const xmlNode* fee : feeContentsOf(line))
      if (categoryOfFee(fee) == "KT" && valueNode(fee) != nullptr && textAt(valueNode(fee), "") != "601")
        hits.push_back({valueNode(fee), lineText(line) + ": on takeover ground 01 the KT product code can only be 601, "
                                        "not " + textAt(valueNode(fee), "")});
  }
}

// The presence of productCodeValue is enough for a hit. Whether productCodeOwnValue is also filled
// in makes no difference.
void ownCodeInValue(const InvoiceContext& c, Hits& hits) {
  for (const xmlNode* line : linesOf(c))
    for (const xmlNode* fee : feeContentsOf(line))
      if (categoryOfFee(fee) == "OWN" && valueNode(fee) != nullptr)
        hits.push_back({valueNode(fee), lineText(line) + ": an own product code (OWN) goes in productCodeOwnValue, not "
                                        "productCodeValue"});
}

// Here each fee must have the right kind, where takeoverWithoutFeeCode is content with one: a line
// with a weight and the kinds CSK and VTSZ gets one hit, for VTSZ.
void weightWithoutFeeCode(const InvoiceContext& c, Hits& hits) {
  for (const xmlNode* line : linesOf(c)) {
    // The weight belongs to the line's clause and not to a fee, so it is looked up once before the
    // fees. Only its presence counts, not its value.
    if (!has(line, "productFeeClause/customerDeclaration/productFeeWeight")) continue;
    for (const xmlNode* fee : feeContentsOf(line))
      if (!feeCategory(categoryOfFee(fee)))
        hits.push_back({categoryNode(fee), lineText(line) + " gives the fee's weight in kilograms, so its product fee "
                                           "code must be of the kind CSK or KT, not " + categoryOfFee(fee)});
  }
}

// Applies whatever the line's clause says, so a VTSZ fee on ground 01 can be reported both here
// and by the takeover rules, under different codes. A fee without a category element is passed
// over.
void lineFeeCategory(const InvoiceContext& c, Hits& hits) {
  for (const xmlNode* line : linesOf(c))
    for (const xmlNode* fee : feeContentsOf(line))
      if (categoryNode(fee) != nullptr && !feeCategory(categoryOfFee(fee)))
        hits.push_back({categoryNode(fee), lineText(line) + ": a product fee code is of the kind CSK or KT, not " +
                                               categoryOfFee(fee)});
}

// The same test as lineFeeCategory for the summary's entries. It reads no lines, so it runs once
// for the invoice.
void summaryFeeCategory(const InvoiceContext& c, Hits& hits) {
  for (const xmlNode* fee : summaryFeeDataOf(c))
    if (categoryNode(fee) != nullptr && !feeCategory(categoryOfFee(fee)))
      hits.push_back({categoryNode(fee), "the product fee summary's code is of the kind CSK or KT, not " + categoryOfFee(fee)});
}

// Compares kinds only, not values: a KT entry in the summary covers the lines' KT codes whatever
// their number.
void lineCategoryNotSummarised(const InvoiceContext& c, Hits& hits) {
  const auto summary = summaryFeeDataOf(c);
  // Without entries there is nothing to compare and no summary.front() to point at. An invoice
  // with no summary at all is left to contentWithoutSummary.
  if (summary.empty()) return;
  std::set<std::string> summarised;
  for (const xmlNode* fee : summary) summarised.insert(categoryOfFee(fee));
  for (const xmlNode* line : linesOf(c))
    for (const xmlNode* fee : feeContentsOf(line))
      if (const std::string category = categoryOfFee(fee); !category.empty() && summarised.insert(category).second)
        hits.push_back({categoryNode(summary.front()), lineText(line) + " has a product fee code of the kind " + category +
                                                           ", which the product fee summary does not show"});
}

// The obligation and the summary's presence.

bool obligated(const xmlNode* line) { return flagAt(line, "obligatedForProductFee"); }

// The hit points at the line, since there is no fee element to point at.
void obligatedWithoutContent(const InvoiceContext& c, Hits& hits) {
  for (const xmlNode* line : linesOf(c))
    if (obligated(line) && feeContentsOf(line).empty())
      hits.push_back({line, lineText(line) + " is obligated for the product fee (obligatedForProductFee true) but gives "
                                             "no fee data: add lineProductFeeContent"});
}

void obligatedWithoutSummary(const InvoiceContext& c, Hits& hits) {
  // The summary is looked up in the invoice and not in the run of lines, so the answer is the same
  // for each run the rule is given.
  if (!feeSummariesOf(c).empty()) return;
  for (const xmlNode* line : linesOf(c))
    if (obligated(line)) {
      hits.push_back({c.invoice, lineText(line) + " is obligated for the product fee, but the invoice has no product fee "
                                                  "summary: add productFeeSummary"});
      // One line is enough to ask for the summary. Together with Scope::FirstOfLines this keeps it
      // to one finding for the invoice, even when the lines are taken a few at a time.
      return;
    }
}

// Goes by the fee data where obligatedWithoutSummary goes by the flag. A line with both, on an
// invoice without a summary, leads to a finding from each rule.
void contentWithoutSummary(const InvoiceContext& c, Hits& hits) {
  if (!feeSummariesOf(c).empty()) return;
  for (const xmlNode* line : linesOf(c))
    if (!feeContentsOf(line).empty()) {
      hits.push_back({c.invoice, lineText(line) + " gives product fee data, but the invoice has no product fee summary: "
                                                  "add productFeeSummary"});
      return;
    }
}

// One line with fee data anywhere clears the invoice, so this check must see all the lines. Over a
// run of them it would report a summary whose fee data stands in another run.
void summaryWithoutContent(const InvoiceContext& c, Hits& hits) {
  const auto summaries = feeSummariesOf(c);
  if (summaries.empty()) return;
  for (const xmlNode* line : linesOf(c))
    if (!feeContentsOf(line).empty()) return;
  hits.push_back({summaries.front(), "the invoice has a product fee summary but no line gives product fee data "
                                     "(lineProductFeeContent)"});
}

void contentNotObligated(const InvoiceContext& c, Hits& hits) {
  for (const xmlNode* line : linesOf(c)) {
    if (feeContentsOf(line).empty() || obligated(line)) continue;
    // The flag is the element to mend, but it may be absent; the hit then falls on the line.
    const xmlNode* flag = elementAt(line, "obligatedForProductFee");
    hits.push_back({flag != nullptr ? flag : line, lineText(line) + " gives product fee data, so obligatedForProductFee "
                                                                    "must be true"});
  }
}

// Quantities and units by product code, of the lines that stand on their own.

std::string productKey(const xmlNode* fee) {
  // Fees with the same key are reckoned together. The part after the slash comes from the value or
  // the own value, whichever is given: KT with the value 601 makes "KT/601".
  return categoryOfFee(fee) + "/" + textAt(fee, "productFeeCode/productCodeValue") +
         textAt(fee, "productFeeCode/productCodeOwnValue");
}

// For messages only; the comparison uses the unrounded sums. Six significant digits without
// trailing zeros: 12.50 is shown as 12.5.
std::string quantityText(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

// Adds up each side by productKey and compares the codes found on both. A code on one side only is
// not reported here. Lines of 10 and 2.5 under KT/601 against a summary of 12 give "12.5, not the
// summary's 12".
void quantitiesByCode(const InvoiceContext& c, Hits& hits) {
  std::map<std::string, double> lines, summary;
  for (const xmlNode* line : linesOf(c))
    if (isNewLine(c, line))
      for (const xmlNode* fee : feeContentsOf(line))
        if (const auto quantity = numberAt(fee, "productFeeQuantity")) lines[productKey(fee)] += *quantity;
  // Where a hit for the code will point. emplace keeps the first element when a code has several
  // summary entries, while their quantities go on adding up.
  std::map<std::string, const xmlNode*> first;
  for (const xmlNode* fee : summaryFeeDataOf(c))
    if (const auto quantity = numberAt(fee, "productFeeQuantity")) {
      summary[productKey(fee)] += *quantity;
      first.emplace(productKey(fee), elementAt(fee, "productFeeQuantity"));
    }
  // Each key in summary was also put in first, so first[key] finds a real element. The margin of
  // 1e-6 absorbs the rounding of double sums, such as 0.1 + 0.2 not being exactly 0.3.
  for (const auto& [key, quantity] : summary)
    if (const auto line = lines.find(key); line != lines.end() && std::fabs(line->second - quantity) > 1e-6)
      hits.push_back({first[key], "the lines' product fee quantities of the code " + key + " add up to " +
                                      quantityText(line->second) + ", not the summary's " + quantityText(quantity)});
}

void unitsByCode(const InvoiceContext& c, Hits& hits) {
  // The units met under each code. A set is made only when a unit is put in it, so the *begin() in
  // the message below is never taken from an empty set.
  std::map<std::string, std::set<std::string>> lines;
  for (const xmlNode* line : linesOf(c))
    if (isNewLine(c, line))
      for (const xmlNode* fee : feeContentsOf(line)) lines[productKey(fee)].insert(textAt(fee, "productFeeMeasuringUnit"));
  for (const xmlNode* fee : summaryFeeDataOf(c)) {
    const auto line = lines.find(productKey(fee));
    const xmlNode* unit = elementAt(fee, "productFeeMeasuringUnit");
    // The summary's unit only has to be one of those the lines use for the code. When it is none
    // of them, the message names just the first in sorted order. A code no line has, or an entry
    // without a unit, is passed over.
    if (line != lines.end() && unit != nullptr && !line->second.contains(textAt(unit, "")))
      hits.push_back({unit, "the lines give the product fee of the code " + productKey(fee) + " by " +
                                *line->second.begin() + ", the summary by " + textAt(unit, "")});
  }
}

constexpr Severity W = Severity::Warn;
constexpr Scope I = Scope::Invoice;
constexpr Scope L = Scope::Lines;
constexpr Scope F = Scope::FirstOfLines;
// 1 | 4 = 5, which leaves out simplified invoices.
constexpr unsigned kNormalAggregate = kNormal | kAggregate;

constexpr Rule kRules[] = {
    {"INCORRECT_PRODUCT_CODE_CATEGORY_TAKEOVER_01", W, kAllOperations, kAllCategories,
     "takeover ground 01 without a CSK or KT product fee code", L, takeoverWithoutFeeCode},
    {"INCORRECT_PRODUCT_CODE_VALUE_TAKEOVER_01", W, kAllOperations, kAllCategories,
     "takeover ground 01 with a VTSZ code not of a petroleum product", L, takeoverVtszValue},
    {"INCORRECT_PRODUCT_CODE_VALUE_OWN", W, kAllOperations, kNormalAggregate,
     "an own product fee code given in productCodeValue", L, ownCodeInValue},
    {"INCORRECT_PRODUCT_CODE_CATEGORY_VALUE_TAKEOVER_01", W, kAllOperations, kAllCategories,
     "takeover ground 01 with a KT code other than 601", L, takeoverKtValue},
    {"INCORRECT_PRODUCT_CODE_FEE_WEIGHT", W, kAllOperations, kAllCategories,
     "a fee weight in kilograms without a CSK or KT product fee code", L, weightWithoutFeeCode},
    {"INCORRECT_PRODUCT_CODE_FEE_CATEGORY", W, kAllOperations, kAllCategories, "a line's product fee code not CSK or KT",
     L, lineFeeCategory},
    {"INCORRECT_PRODUCT_CODE_FEE_SUMMARY_CATEGORY", W, kAllOperations, kAllCategories,
     "the product fee summary's code not CSK or KT", I, summaryFeeCategory},
    {"INCORRECT_PRODUCT_CODE_FEE_CATEGORY_MISSING", W, kAllOperations, kAllCategories,
     "a line's kind of product fee code missing from the summary", I, lineCategoryNotSummarised},
    {"MISSING_PRODUCT_FEE_DATA_LINE_OBLIGATED_CONTENT_EMPTY", W, kAllOperations, kAllCategories,
     "a line obligated for the product fee without fee data", L, obligatedWithoutContent},
    {"MISSING_PRODUCT_FEE_DATA_LINE_OBLIGATED_SUMMARY_EMPTY", W, kAllOperations, kAllCategories,
     "a line obligated for the product fee, no product fee summary", F, obligatedWithoutSummary},
    {"MISSING_PRODUCT_FEE_DATA_LINE_CONTENT_SUMMARY_EMPTY", W, kAllOperations, kAllCategories,
     "product fee data in a line, no product fee summary", F, contentWithoutSummary},
    {"MISSING_LINE_PRODUCT_FEE_CONTENT", W, kAllOperations, kAllCategories,
     "a product fee summary, no line with fee data", I, summaryWithoutContent},
    {"MISSING_PRODUCT_FEE_DATA_LINE_QUANTITY_SUMMARY_QUANTITY", W, kAllOperations, kAllCategories,
     "the lines' fee quantities by product code are not the summary's", I, quantitiesByCode},
    {"MISSING_PRODUCT_FEE_DATA_LINE_MEASURING_SUMMARY", W, kAllOperations, kAllCategories,
     "the lines' fee units by product code are not the summary's", I, unitsByCode},
    {"INCORRECT_PRODUCT_FEE_DATA_OBLIGATED_LINE", W, kAllOperations, kAllCategories,
     "fee data in a line not obligated for the product fee", L, contentNotObligated},
    {"INCORRECT_PRODUCT_FEE_DATA_CHARGE_SUM", W, kAllOperations, kAllCategories,
     "a product fee summary, no line with fee data", I, summaryWithoutContent},
};

}  // namespace

// The span looks into a constant array that lasts as long as the program, so callers may keep it.
std::span<const Rule> productFeeRules() { return kRules; }

}  // namespace validation
