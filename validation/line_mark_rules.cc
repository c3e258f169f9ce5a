// The warnings over each line's VAT mark: the customer it is given for
// (an intra-Community supply needs a customer with an EU VAT number, a
// domestic reverse charge a domestic one...) and the VAT it carries (an
// exempt or out-of-scope line carries none).
#include "validation/invoice_facts.h"

namespace validation {
namespace {

// Picks the branch of a line that firstMarkOf searches: the two kinds of amounts keep their VAT
// rate under different elements, so a rule for one kind does not see marks under the other.
enum class Amounts { Normal, Simplified };

// The first of the lines' VAT mark elements at `path` under the line's VAT
// rate whose text is `value` (any text where `value` is empty), or null.
const xmlNode* firstMarkOf(const InvoiceContext& c, Amounts amounts, std::string_view path, std::string_view value) {
  const char* rate = amounts == Amounts::Normal ? "lineAmountsNormal/lineVatRate" : "lineAmountsSimplified/lineVatRate";
  // A line without this kind of amounts gives a null rate element, from which the inner lookup
  // finds nothing, so it needs no test of its own. The text must equal value exactly, since blanks
  // are kept: " KBAET" is not taken for KBAET.
  for (const xmlNode* line : linesOf(c))
    if (const xmlNode* mark = elementAt(elementAt(line, rate), path); mark != nullptr && (value.empty() || textAt(mark, "") == value))
      return mark;
  return nullptr;
}

// What a line's mark asks of the customer, as the customer's data say it.
bool customerNotOther(const InvoiceContext& c) { return !customerStatusOf(c).empty() && customerStatusOf(c) != "OTHER"; }
bool customerDomestic(const InvoiceContext& c) { return customerStatusOf(c) == "DOMESTIC"; }
// The test for an empty status is needed because customerDomestic is false for it too, and its
// plain negation would report a customer whose status is unknown.
bool customerNotDomestic(const InvoiceContext& c) { return !customerStatusOf(c).empty() && !customerDomestic(c); }
// Either number is enough, and communityVatNumber is not looked at: a customer with both an EU and
// a Hungarian number is a misfit, one with no number at all is not.
bool numberBesidesCommunity(const InvoiceContext& c) {
  return has(customerOf(c), "customerVatData/customerTaxNumber") || has(customerOf(c), "customerVatData/thirdStateTaxId");
}
bool communityNumber(const InvoiceContext& c) { return has(customerOf(c), "customerVatData/communityVatNumber"); }
bool thirdStateNumber(const InvoiceContext& c) { return has(customerOf(c), "customerVatData/thirdStateTaxId"); }

// Every line marked so, where the customer does not fit the mark: one
// finding at the first such line's mark.
void markForCustomer(const InvoiceContext& c, Hits& hits, Amounts amounts, std::string_view path, std::string_view value,
                     bool (*misfits)(const InvoiceContext&), const std::string& message) {
  // The answer is the same for the whole invoice, so the lines are walked only when the customer
  // is a misfit. However many lines carry the mark, one call adds one finding at most.
  if (!misfits(c)) return;
  if (const xmlNode* mark = firstMarkOf(c, amounts, path, value)) hits.push_back({mark, message});
}

// Joined after the mark's name, hence the leading blank. The message strings here are built at
// program start, whereas kRules holds just function addresses, so no rule may run during another
// file's static initialisation.
const std::string kOtherStatus = " is for a customer with an EU VAT number: customerVatStatus must be OTHER";
const std::string kCommunityOnly = " goes with the customer's EU VAT number only (communityVatNumber): remove the "
                                   "customer's Hungarian or non-EU tax number";

// Looks at the status alone; kbaetNumber looks at the tax numbers. On a normal invoice, a DOMESTIC
// customer with a customerTaxNumber and a KBAET line gets both warnings, at the same element.
void kbaetStatus(const InvoiceContext& c, Hits& h) {
  markForCustomer(c, h, Amounts::Normal, "vatExemption/case", "KBAET", customerNotOther, "exemption KBAET (intra-Community supply)" + kOtherStatus);
}
void kbaetStatusSimplified(const InvoiceContext& c, Hits& h) {
  markForCustomer(c, h, Amounts::Simplified, "vatExemption/case", "KBAET", customerNotOther, "exemption KBAET (intra-Community supply)" + kOtherStatus);
}
const std::string kKbaukDomestic = "exemption KBAUK (a new means of transport to another member state) cannot go to a "
                                   "domestic VAT-registered customer: customerVatStatus must be PRIVATE_PERSON or OTHER";
// Narrower than the KBAET status test: PRIVATE_PERSON passes here, though customerNotOther would
// report it.
void kbaukStatus(const InvoiceContext& c, Hits& h) {
  markForCustomer(c, h, Amounts::Normal, "vatExemption/case", "KBAUK", customerDomestic, kKbaukDomestic);
}
void kbaukStatusSimplified(const InvoiceContext& c, Hits& h) {
  markForCustomer(c, h, Amounts::Simplified, "vatExemption/case", "KBAUK", customerDomestic, kKbaukDomestic);
}
// This mark sits under vatOutOfScope, not vatExemption; with the wrong parent in the path the
// lookup finds nothing and the rule goes quiet without any error.
void eufad37Status(const InvoiceContext& c, Hits& h) {
  markForCustomer(c, h, Amounts::Normal, "vatOutOfScope/case", "EUFAD37", customerNotOther,
                  "EUFAD37 (reverse charge in another member state)" + kOtherStatus);
}
void eufadeStatus(const InvoiceContext& c, Hits& h) {
  markForCustomer(c, h, Amounts::Normal, "vatOutOfScope/case", "EUFADE", customerNotOther,
                  "EUFADE (reverse charge in another member state)" + kOtherStatus);
}
void kbaetNumber(const InvoiceContext& c, Hits& h) {
  markForCustomer(c, h, Amounts::Normal, "vatExemption/case", "KBAET", numberBesidesCommunity, "exemption KBAET" + kCommunityOnly);
}
void kbaetNumberSimplified(const InvoiceContext& c, Hits& h) {
  markForCustomer(c, h, Amounts::Simplified, "vatExemption/case", "KBAET", numberBesidesCommunity, "exemption KBAET" + kCommunityOnly);
}
void kbaukNumber(const InvoiceContext& c, Hits& h) {
  markForCustomer(c, h, Amounts::Normal, "vatExemption/case", "KBAUK", numberBesidesCommunity, "exemption KBAUK" + kCommunityOnly);
}
void kbaukNumberSimplified(const InvoiceContext& c, Hits& h) {
  markForCustomer(c, h, Amounts::Simplified, "vatExemption/case", "KBAUK", numberBesidesCommunity, "exemption KBAUK" + kCommunityOnly);
}
const std::string kEamNumber = "exemption EAM (export outside the EU) goes with the customer's Hungarian or non-EU tax "
                               "number: remove the EU VAT number (communityVatNumber)";
// The reverse of the KBAET number rule: the EU number's presence is the misfit, even when a
// Hungarian or non-EU number stands next to it.
void eamNumber(const InvoiceContext& c, Hits& h) {
  markForCustomer(c, h, Amounts::Normal, "vatExemption/case", "EAM", communityNumber, kEamNumber);
}
void eamNumberSimplified(const InvoiceContext& c, Hits& h) {
  markForCustomer(c, h, Amounts::Simplified, "vatExemption/case", "EAM", communityNumber, kEamNumber);
}
void eufad37Number(const InvoiceContext& c, Hits& h) {
  markForCustomer(c, h, Amounts::Normal, "vatOutOfScope/case", "EUFAD37", numberBesidesCommunity, "EUFAD37" + kCommunityOnly);
}
const std::string kNoThirdState = " goes with the customer's EU VAT number or Hungarian tax number: remove the non-EU "
                                  "tax number (thirdStateTaxId)";
// EUFADE accepts a Hungarian tax number where EUFAD37 does not, so this rule has a narrower test
// and its own closing clause; kCommunityOnly would tell the user to remove a number that is
// accepted.
void eufadeNumber(const InvoiceContext& c, Hits& h) {
  markForCustomer(c, h, Amounts::Normal, "vatOutOfScope/case", "EUFADE", thirdStateNumber, "EUFADE" + kNoThirdState);
}
void eueNumber(const InvoiceContext& c, Hits& h) {
  markForCustomer(c, h, Amounts::Normal, "vatOutOfScope/case", "EUE", thirdStateNumber, "EUE (supply in another member state)" + kNoThirdState);
}

void reverseChargeCustomer(const InvoiceContext& c, Hits& hits) {
  const std::string message = "a domestic reverse charge is for a domestic VAT-registered customer: customerVatStatus "
                              "must be DOMESTIC";
  // Both kinds of amounts are searched in one rule, so an invoice that mixes them can get two
  // findings, one for each kind, with the same message.
  markForCustomer(c, hits, Amounts::Normal, "vatDomesticReverseCharge", "", customerNotDomestic, message);
  markForCustomer(c, hits, Amounts::Simplified, "vatDomesticReverseCharge", "", customerNotDomestic, message);
}

// A normal line with the mark whose VAT, in the currency or in HUF, is not 0.
void markWithVat(const InvoiceContext& c, Hits& hits, const char* mark, const char* meaning) {
  // This path starts at the line and covers normal amounts alone. It ends at the mark's own
  // element, not at its case child, so the check holds whatever code stands under it.
  const std::string path = std::string("lineAmountsNormal/lineVatRate/") + mark;
  for (const xmlNode* line : linesOf(c)) {
    const xmlNode* node = elementAt(line, path);
    // Matters for marginSchemeIndicator: a line marked TRAVEL_AGENCY may carry VAT without a
    // warning.
    if (node == nullptr || textAt(node, "") == "TRAVEL_AGENCY") continue;
    const auto vat = numberAt(line, "lineAmountsNormal/lineVatData/lineVatAmount");
    const auto vatHuf = numberAt(line, "lineAmountsNormal/lineVatData/lineVatAmountHUF");
    // An amount that is absent or no number counts as no VAT, and one of the two is enough: 0 with
    // 270 in HUF is reported, 0 with 0 is not, and a negative amount such as -27 is. The loop goes
    // on after a finding, so each such line gets its own.
    if ((vat && *vat != 0) || (vatHuf && *vatHuf != 0))
      hits.push_back({node, "line " + textAt(line, "lineNumber") + " is marked " + meaning +
                                " but carries VAT; its lineVatAmount and lineVatAmountHUF must be 0"});
  }
}
void exemptWithVat(const InvoiceContext& c, Hits& h) { markWithVat(c, h, "vatExemption", "VAT-exempt"); }
void outOfScopeWithVat(const InvoiceContext& c, Hits& h) { markWithVat(c, h, "vatOutOfScope", "outside the scope of VAT"); }
void reverseChargeWithVat(const InvoiceContext& c, Hits& h) {
  markWithVat(c, h, "vatDomesticReverseCharge", "domestic reverse charge (the customer pays the VAT)");
}
void marginSchemeWithVat(const InvoiceContext& c, Hits& h) { markWithVat(c, h, "marginSchemeIndicator", "margin scheme"); }

constexpr Severity W = Severity::Warn;
constexpr Scope I = Scope::Invoice;
constexpr Scope L = Scope::Lines;
constexpr Scope F = Scope::FirstOfLines;
constexpr unsigned kNormalAggregate = kNormal | kAggregate;

// The scope column has to agree with how the function reports: FirstOfLines for a single
// markForCustomer search, Lines for the markWithVat rules, Invoice for reverseChargeCustomer with
// its two searches. Likewise a function that searches Amounts::Simplified belongs in a kSimplified
// row.
constexpr Rule kRules[] = {
    {"INCORRECT_LINE_DATA_VAT_STATUS_VAT_DATA_MISMATCH_KBAET", W, kAllOperations, kNormalAggregate,
     "KBAET in a line, the customer not OTHER", F, kbaetStatus},
    {"INCORRECT_LINE_DATA_VAT_STATUS_VAT_DATA_MISMATCH_KBAET_SIMPLIFIED", W, kAllOperations, kSimplified,
     "KBAET in a simplified line, the customer not OTHER", F, kbaetStatusSimplified},
    {"INCORRECT_LINE_DATA_VAT_STATUS_VAT_DATA_MISMATCH_KBAUK", W, kAllOperations, kNormal,
     "KBAUK in a line, the customer DOMESTIC", F, kbaukStatus},
    {"INCORRECT_LINE_DATA_VAT_STATUS_VAT_DATA_MISMATCH_KBAUK_SIMPLIFIED", W, kAllOperations, kSimplified,
     "KBAUK in a simplified line, the customer DOMESTIC", F, kbaukStatusSimplified},
    {"INCORRECT_LINE_DATA_VAT_STATUS_VAT_DATA_MISMATCH_EUFAD37", W, kAllOperations, kNormal,
     "EUFAD37 in a line, the customer not OTHER", F, eufad37Status},
    {"INCORRECT_LINE_DATA_VAT_STATUS_VAT_DATA_MISMATCH_EUFADE", W, kAllOperations, kNormal,
     "EUFADE in a line, the customer not OTHER", F, eufadeStatus},
    {"INCORRECT_LINE_DATA_VAT_DATA_MISMATCH_KBAET", W, kAllOperations, kNormal,
     "KBAET in a line, the customer with a Hungarian or non-EU tax number", F, kbaetNumber},
    {"INCORRECT_LINE_DATA_VAT_DATA_MISMATCH_KBAET_SIMPLIFIED", W, kAllOperations, kSimplified,
     "KBAET in a simplified line, the customer with a Hungarian or non-EU tax number", F, kbaetNumberSimplified},
    {"INCORRECT_LINE_DATA_VAT_DATA_MISMATCH_KBAUK", W, kAllOperations, kNormal,
     "KBAUK in a line, the customer with a Hungarian or non-EU tax number", F, kbaukNumber},
    {"INCORRECT_LINE_DATA_VAT_DATA_MISMATCH_KBAUK_SIMPLIFIED", W, kAllOperations, kSimplified,
     "KBAUK in a simplified line, the customer with a Hungarian or non-EU tax number", F, kbaukNumberSimplified},
    {"INCORRECT_LINE_DATA_VAT_DATA_MISMATCH_EAM", W, kAllOperations, kNormalAggregate,
     "EAM in a line, the customer with an EU VAT number", F, eamNumber},
    {"INCORRECT_LINE_DATA_VAT_DATA_MISMATCH_EAM_SIMPLIFIED", W, kAllOperations, kSimplified,
     "EAM in a simplified line, the customer with an EU VAT number", F, eamNumberSimplified},
    {"INCORRECT_LINE_DATA_VAT_DATA_MISMATCH_EUFAD37", W, kAllOperations, kNormal,
     "EUFAD37 in a line, the customer with a Hungarian or non-EU tax number", F, eufad37Number},
    {"INCORRECT_LINE_DATA_VAT_DATA_MISMATCH_EUFADE", W, kAllOperations, kNormal,
     "EUFADE in a line, the customer with a non-EU tax number", F, eufadeNumber},
    {"INCORRECT_LINE_DATA_VAT_DATA_MISMATCH_EUE", W, kAllOperations, kNormal,
     "EUE in a line, the customer with a non-EU tax number", F, eueNumber},
    {"INCORRECT_LINE_DATA_VAT_EXEMPTION_NORMAL", W, kAllOperations, kNormalAggregate, "a VAT-exempt line carries VAT", L,
     exemptWithVat},
    {"INCORRECT_LINE_DATA_VAT_OUT_OF_SCOPE_NORMAL", W, kAllOperations, kNormalAggregate,
     "a line outside the scope of VAT carries VAT", L, outOfScopeWithVat},
    {"INCORRECT_LINE_DATA_VAT_DOMESTIC_REVERSE_CHARGE_NORMAL", W, kAllOperations, kNormalAggregate,
     "a domestic reverse-charge line carries VAT", L, reverseChargeWithVat},
    {"INCORRECT_LINE_DATA_VAT_DOMESTIC_REVERSE_CHARGE", W, kAllOperations, kAllCategories,
     "a domestic reverse-charge line, the customer not DOMESTIC", I, reverseChargeCustomer},
    {"INCORRECT_LINE_DATA_MARGIN_SCHEME_INDICATOR_NORMAL", W, kAllOperations, kNormalAggregate,
     "a margin-scheme line (not travel agency) carries VAT", L, marginSchemeWithVat},
};

}  // namespace

// The span points into the static table, so it stays valid for the whole run and the caller owns
// nothing.
std::span<const Rule> lineMarkRules() { return kRules; }

}  // namespace validation
