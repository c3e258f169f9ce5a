// The rules over the document and the invoice's head: batches, the invoice
// number, references, the customer, dates, electronic invoices, the
// supplier's tax number.
#include <cmath>
#include <set>

#include "validation/invoice_facts.h"

namespace validation {
namespace {

// The four batch rules start here and look for batchInvoice directly below invoiceMain. A document
// that carries a plain invoice in that place gives them no batches, so they stay silent.
const xmlNode* mainOf(const InvoiceContext& c) { return elementAt(c.root, "invoiceMain"); }

// Gives one hit for each batchInvoice, so three batches give three hits. The operation is not
// tested here: the entry in kRules ties this rule to kCreate.
void createWithBatch(const InvoiceContext& c, Hits& hits) {
  for (const xmlNode* batch : elementsAt(mainOf(c), "batchInvoice"))
    hits.push_back({batch, "a batch modification (batchInvoice) can only be sent with MODIFY or STORNO, not CREATE"});
}

// Only a count of exactly one is reported. Zero means that the document is no batch modification,
// and two or more is what a batch is for.
void batchCardinality(const InvoiceContext& c, Hits& hits) {
  const auto batches = elementsAt(mainOf(c), "batchInvoice");
  if (batches.size() == 1)
    hits.push_back({batches.front(), "a batch modification needs at least 2 batchInvoice elements; send a single "
                                     "modification as invoiceMain/invoice"});
}

// Judges each batch by its position in document order, not by the index before it. Indexes 1, 3, 3
// give one hit, on the second batch (expected 2, found 3), while 2, 3 give two.
void batchIndexSequence(const InvoiceContext& c, Hits& hits) {
  long expected = 1;
  for (const xmlNode* batch : elementsAt(mainOf(c), "batchInvoice")) {
    const xmlNode* index = elementAt(batch, "batchIndex");
    // The comparison is between texts, so an index written as 01 does not match the expected "1",
    // and neither does an index that is no number.
    if (textAt(batch, "batchIndex") != std::to_string(expected))
      hits.push_back({index, "batchIndex must count 1, 2, 3... in order; expected " + std::to_string(expected) +
                                 " here, found " + textAt(batch, "batchIndex")});
    // The count goes on after a mismatch too, so one wrong index does not shift what is expected
    // of the batches after it.
    ++expected;
  }
}

// Collects the distinct customer tax numbers in document order and reports the first one that
// makes them two. With customers A, A, B, C the only hit is on B, since the rule returns there.
void customerNotIdentical(const InvoiceContext& c, Hits& hits) {
  std::set<std::string> seen;
  for (const xmlNode* batch : elementsAt(mainOf(c), "batchInvoice")) {
    const xmlNode* id = elementAt(batch, "invoice/invoiceHead/customerInfo/customerVatData/customerTaxNumber/taxpayerId");
    // A batch without a customer tax number is passed over, so it neither counts as a different
    // customer nor hides a difference between the others.
    if (id == nullptr) continue;
    seen.insert(textAt(id, ""));
    // A set keeps one copy of equal numbers, so its size passes 1 only when a number differs from
    // those before it.
    if (seen.size() > 1) {
      hits.push_back({id, "every invoice of a batch modification must name the same customer tax number"});
      return;
    }
  }
}

// These four characters are the whitespace of XML. Naming them keeps the test independent of the
// locale, which isspace is not, and free of its trouble with negative char values.
bool blankAt(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

void invoiceNumberBlanks(const InvoiceContext& c, Hits& hits) {
  const xmlNode* number = elementAt(c.root, "invoiceNumber");
  const std::string text = textAt(number, "");
  // The empty test must come first, because front() and back() of an empty string are undefined.
  // Blanks inside the number are not looked at: "A 1" passes, "A1 " does not.
  if (!text.empty() && (blankAt(text.front()) || blankAt(text.back())))
    hits.push_back({number, "the invoice number must not begin or end with a space, tab or line break"});
}

// The limit itself is still accepted: an issue date exactly one year after today passes and the
// day after it is reported. Without a readable issue date or a date for today there is nothing to
// compare, so the rule is silent.
void issueDateLate(const InvoiceContext& c, Hits& hits) {
  const xmlNode* issue = elementAt(c.root, "invoiceIssueDate");
  const auto day = daysOf(textAt(issue, ""));
  const auto limit = daysAfterYears(c.today, 1);
  if (day && limit && *day > *limit)
    hits.push_back({issue, "the issue date " + textAt(issue, "") + " is more than a year after today; check the year"});
}

// Measures from the invoice's own issue date and not from today, so it also works where the
// clock's date is not given. A delivery exactly on the 5-year limit passes.
void deliveryDateLate(const InvoiceContext& c, Hits& hits) {
  const xmlNode* delivery = elementAt(detailOf(c), "invoiceDeliveryDate");
  const auto day = daysOf(textAt(delivery, ""));
  const auto limit = daysAfterYears(textAt(c.root, "invoiceIssueDate"), 5);
  if (day && limit && *day > *limit)
    hits.push_back({delivery, "the delivery date " + textAt(delivery, "") +
                                  " is more than 5 years after the issue date; check the year"});
}

void supplierTaxNumberMismatch(const InvoiceContext& c, Hits& hits) {
  // Without a configured tax number there is nothing to compare with, and going on would report
  // every supplier number that is not empty.
  if (c.configTaxNumber.empty()) return;
  const xmlNode* id = elementAt(c.invoice, "invoiceHead/supplierInfo/supplierTaxNumber/taxpayerId");
  // A missing supplier number is no mismatch and gives no hit here.
  if (id != nullptr && textAt(id, "") != c.configTaxNumber)
    hits.push_back({id, "the supplier's tax number " + textAt(id, "") + " is not the one the invoices are reported as (" +
                            c.configTaxNumber + ", TAXNUMBER in config.ini)"});
}

// The missing element cannot carry the hit, so the hit goes to invoiceHead, where customerInfo
// belongs. The entry in kRules limits the rule to kCreate, so a modification may leave the
// customer out.
void customerInfoMissing(const InvoiceContext& c, Hits& hits) {
  if (customerOf(c) == nullptr)
    hits.push_back({elementAt(c.invoice, "invoiceHead"), "a new invoice needs customerInfo (customerVatStatus at least)"});
}

// Forms a pair with referenceNotExpected: this one has kModifyStorno in kRules, the other kCreate,
// so a given operation is covered by just one of them. The hit goes to the invoice because there
// is no reference to point at.
void referenceExpected(const InvoiceContext& c, Hits& hits) {
  if (!has(c.invoice, "invoiceReference"))
    hits.push_back({c.invoice, "a modification or cancellation needs invoiceReference naming the invoice it modifies"});
}

void referenceNotExpected(const InvoiceContext& c, Hits& hits) {
  if (const xmlNode* reference = elementAt(c.invoice, "invoiceReference"))
    hits.push_back({reference, "a new invoice (CREATE) must not have invoiceReference; send it as MODIFY or STORNO, "
                               "or remove the reference"});
}

// Looks for the three elements one by one and reports those it finds, so a private person with
// both a name and an address gives two hits, each on the element to remove.
void customerDataNotExpected(const InvoiceContext& c, Hits& hits) {
  if (customerStatusOf(c) != "PRIVATE_PERSON") return;
  for (const char* name : {"customerVatData", "customerName", "customerAddress"})
    if (const xmlNode* node = elementAt(customerOf(c), name))
      hits.push_back({node, std::string(name) + " must be left out when the customer is a private person"});
}

// The counterpart of customerDataNotExpected: the two split on PRIVATE_PERSON, so a customer never
// gets hits from both. Any other status, not just DOMESTIC or OTHER, makes both the name and the
// address required.
void customerDataExpected(const InvoiceContext& c, Hits& hits) {
  const xmlNode* customer = customerOf(c);
  // A missing customerInfo is left to customerInfoMissing; here it would bring two more hits with
  // no element to put them on.
  if (customer == nullptr || customerStatusOf(c) == "PRIVATE_PERSON") return;
  for (const char* name : {"customerName", "customerAddress"})
    if (!has(customer, name))
      hits.push_back({customer, std::string(name) + " is required when the customer is not a private person"});
}

// Returns the element and not its text, because callers use it in two ways: some only ask whether
// it is there, others go on to its taxpayerId or groupMemberTaxNumber.
const xmlNode* customerTaxNumberOf(const InvoiceContext& c) {
  return elementAt(customerOf(c), "customerVatData/customerTaxNumber");
}

void domesticTaxNumberMissing(const InvoiceContext& c, Hits& hits) {
  if (customerStatusOf(c) == "DOMESTIC" && customerTaxNumberOf(c) == nullptr)
    hits.push_back({customerOf(c), "a domestic VAT-registered customer needs the Hungarian tax number "
                                   "(customerVatData/customerTaxNumber)"});
}

// Independent of domesticTaxNumberMissing: a DOMESTIC customer identified by an EU VAT number
// alone gets a hit from both rules, one for what is missing and one for what is out of place.
void domesticWithCommunityNumber(const InvoiceContext& c, Hits& hits) {
  if (customerStatusOf(c) != "DOMESTIC") return;
  if (const xmlNode* node = elementAt(customerOf(c), "customerVatData/communityVatNumber"))
    hits.push_back({node, "a domestic customer is identified by the Hungarian tax number, not an EU VAT number"});
}

// Works as domesticWithCommunityNumber does, for the third kind of number. The hit is on the
// number itself, the element to remove.
void domesticWithThirdStateNumber(const InvoiceContext& c, Hits& hits) {
  if (customerStatusOf(c) != "DOMESTIC") return;
  if (const xmlNode* node = elementAt(customerOf(c), "customerVatData/thirdStateTaxId"))
    hits.push_back({node, "a domestic customer is identified by the Hungarian tax number, not a non-EU tax number"});
}

// Gives at most one hit, since a single missing tax number is behind all the marks. Three
// reverse-charge lines and a summary rate with the mark give one hit, on the first line's mark.
void reverseChargeNeedsTaxNumber(const InvoiceContext& c, Hits& hits) {
  if (customerTaxNumberOf(c) != nullptr) return;
  for (const xmlNode* line : linesOf(c))
    if (const xmlNode* mark = elementAt(lineVatRateOf(line), "vatDomesticReverseCharge")) {
      // What counts is that the element is present; its value is not read.
      hits.push_back({mark, "a domestic reverse-charge item needs the customer's Hungarian tax number "
                            "(customerVatData/customerTaxNumber)"});
      // Returning here also skips the summary, which is searched only when no line carries the
      // mark.
      return;
    }
  // Reached when no line has the mark, for instance when the invoice gives its reverse charge in
  // the summary alone.
  for (const xmlNode* rate : summaryVatRatesOf(c))
    if (const xmlNode* mark = elementAt(rate, "vatDomesticReverseCharge")) {
      hits.push_back({mark, "a domestic reverse-charge summary needs the customer's Hungarian tax number "
                            "(customerVatData/customerTaxNumber)"});
      return;
    }
}

// The indicator stands at the root of the document, not in the invoice, so the invoices of one
// batch modification share its value.
bool complete(const InvoiceContext& c) { return flagAt(c.root, "completenessIndicator"); }

// An absent invoiceAppearance gives no hit; only one that is present with another value than
// ELECTRONIC does.
void appearanceMismatch(const InvoiceContext& c, Hits& hits) {
  const xmlNode* appearance = elementAt(detailOf(c), "invoiceAppearance");
  if (complete(c) && appearance != nullptr && textAt(appearance, "") != "ELECTRONIC")
    hits.push_back({appearance, "an invoice reported as the electronic invoice itself (completenessIndicator true) "
                                "must have invoiceAppearance ELECTRONIC"});
}

// The hash is not part of the document: whether it was sent comes from the context. The hit goes
// to the indicator, since that is what makes the hash necessary.
void electronicHashExpected(const InvoiceContext& c, Hits& hits) {
  if (complete(c) && c.electronicHashSent == false)
    hits.push_back({elementAt(c.root, "completenessIndicator"),
                    "an invoice reported as the electronic invoice itself (completenessIndicator true) must be sent "
                    "with its electronicInvoiceHash: add --electronic-hash"});
}

// Looks at nothing but the indicator, so when this rule is switched on it adds its hit to those of
// the other completeness rules. An invoice with merged items would then get two.
void completenessNotAllowed(const InvoiceContext& c, Hits& hits) {
  if (complete(c))
    hits.push_back({elementAt(c.root, "completenessIndicator"),
                    "the service does not take a report as the electronic invoice itself; set completenessIndicator false"});
}

void completenessMerged(const InvoiceContext& c, Hits& hits) {
  if (complete(c) && flagAt(c.invoice, "invoiceLines/mergedItemIndicator"))
    hits.push_back({elementAt(c.root, "completenessIndicator"),
                    "an invoice with merged items (mergedItemIndicator true) cannot be reported as the electronic "
                    "invoice itself; set completenessIndicator false"});
}

// Needs both the root's indicator and the invoice's customer, hence the scope I. The hit is on the
// indicator because that is the value to change; the customer's status may well be right.
void completenessPrivatePerson(const InvoiceContext& c, Hits& hits) {
  if (complete(c) && customerStatusOf(c) == "PRIVATE_PERSON")
    hits.push_back({elementAt(c.root, "completenessIndicator"),
                    "an invoice to a private person cannot be reported as the electronic invoice itself; set "
                    "completenessIndicator false"});
}

// Warnings of the head.

void sameTaxpayer(const InvoiceContext& c, Hits& hits) {
  const xmlNode* supplier = elementAt(c.invoice, "invoiceHead/supplierInfo/supplierTaxNumber/taxpayerId");
  const xmlNode* customer = elementAt(customerTaxNumberOf(c), "taxpayerId");
  // Both elements must be present before their texts are compared; otherwise two missing numbers
  // could pass for two equal ones. The rules below that compare two parties keep to the same
  // order.
  if (supplier != nullptr && customer != nullptr && textAt(supplier, "") == textAt(customer, ""))
    hits.push_back({supplier, "the supplier and the customer have the same tax number " + textAt(supplier, "")});
}

// Compares the names only for a customer of status OTHER. The texts must be equal to the byte, so
// a difference in letter case or spacing is enough to keep the rule silent.
void sameName(const InvoiceContext& c, Hits& hits) {
  if (customerStatusOf(c) != "OTHER") return;
  const xmlNode* supplier = elementAt(c.invoice, "invoiceHead/supplierInfo/supplierName");
  const xmlNode* customer = elementAt(customerOf(c), "customerName");
  if (supplier != nullptr && customer != nullptr && textAt(supplier, "") == textAt(customer, ""))
    hits.push_back({supplier, "the supplier and the customer have the same name"});
}

// The account numbers are compared as written: the same account with hyphens on one side and
// without them on the other counts as two.
void sameBankAccount(const InvoiceContext& c, Hits& hits) {
  if (customerStatusOf(c) != "OTHER") return;
  const xmlNode* supplier = elementAt(c.invoice, "invoiceHead/supplierInfo/supplierBankAccountNumber");
  const xmlNode* customer = elementAt(customerOf(c), "customerBankAccountNumber");
  if (supplier != nullptr && customer != nullptr && textAt(supplier, "") == textAt(customer, ""))
    hits.push_back({supplier, "the supplier and the customer have the same bank account number"});
}

void supplierIsFiscalRepresentative(const InvoiceContext& c, Hits& hits) {
  const xmlNode* supplier = elementAt(c.invoice, "invoiceHead/supplierInfo/supplierTaxNumber/taxpayerId");
  const xmlNode* fiscal = elementAt(c.invoice, "invoiceHead/fiscalRepresentativeInfo/fiscalRepresentativeTaxNumber/taxpayerId");
  if (supplier != nullptr && fiscal != nullptr && textAt(supplier, "") == textAt(fiscal, ""))
    hits.push_back({supplier, "the supplier and the fiscal representative have the same tax number"});
}

// The rate is a double, so it is compared with 1 within a margin of 1e-9: 1 and 1.000000 pass,
// 1.01 is reported. A missing rate gives no hit.
void hufRateNotOne(const InvoiceContext& c, Hits& hits) {
  const auto rate = numberAt(detailOf(c), "exchangeRate");
  if (textAt(detailOf(c), "currencyCode") == "HUF" && rate && std::fabs(*rate - 1) > 1e-9)
    hits.push_back({elementAt(detailOf(c), "exchangeRate"), "the currency is HUF, so the exchange rate must be 1"});
}

// The mirror of hufRateNotOne with the same margin. One needs the currency HUF and the other a
// different one, so they cannot both report the same invoice.
void rateOneNotHuf(const InvoiceContext& c, Hits& hits) {
  const auto rate = numberAt(detailOf(c), "exchangeRate");
  const std::string currency = textAt(detailOf(c), "currencyCode");
  // The empty test keeps a missing currency from being taken for one that is not HUF, which would
  // also leave a gap in the message.
  if (!currency.empty() && currency != "HUF" && rate && std::fabs(*rate - 1) < 1e-9)
    hits.push_back({elementAt(detailOf(c), "exchangeRate"),
                    "the exchange rate is 1 but the currency is " + currency + ", not HUF; give that currency's rate"});
}

// Warnings of the tax numbers and the parties.

const xmlNode* supplierOf(const InvoiceContext& c) { return elementAt(c.invoice, "invoiceHead/supplierInfo"); }
const xmlNode* fiscalOf(const InvoiceContext& c) { return elementAt(c.invoice, "invoiceHead/fiscalRepresentativeInfo"); }

// A VAT code (the digit after a tax number's first 8) outside the codes the
// service takes for that party.
void vatCodeOutside(const xmlNode* code, std::string_view allowed, const char* whose, Hits& hits) {
  const std::string value = textAt(code, "");
  // A missing code is accepted. The length is tested before value[0] is looked up, so an empty
  // text is reported without searching for a character it does not have, and "12" is not accepted
  // for its first digit.
  if (code == nullptr || (value.size() == 1 && allowed.find(value[0]) != std::string_view::npos)) return;
  std::string list;
  for (std::size_t i = 0; i < allowed.size(); ++i) {
    // Puts " or " before the last code and a comma before the others: "124" becomes "1, 2 or 4",
    // and "1235" becomes "1, 2, 3 or 5".
    if (i > 0) list += i + 1 == allowed.size() ? " or " : ", ";
    list += allowed[i];
  }
  hits.push_back({code, std::string("the ") + whose + " VAT code (the digit after the first 8 of the tax number) is " +
                            value + ", but it can only be " + list + "; check the tax number"});
}
void supplierVatCode(const InvoiceContext& c, Hits& h) {
  vatCodeOutside(elementAt(supplierOf(c), "supplierTaxNumber/vatCode"), "1235", "supplier's", h);
}
void fiscalVatCode(const InvoiceContext& c, Hits& h) {
  vatCodeOutside(elementAt(fiscalOf(c), "fiscalRepresentativeTaxNumber/vatCode"), "124", "fiscal representative's", h);
}
// The product fee summary can name several payers, so each code is judged by itself and can give
// its own hit, unlike the single supplier and fiscal representative above.
void obligatedVatCode(const InvoiceContext& c, Hits& h) {
  for (const xmlNode* code : elementsAt(c.invoice, "productFeeSummary/paymentEvidenceDocumentData/obligatedTaxNumber/vatCode"))
    vatCodeOutside(code, "1235", "product fee payer's", h);
}

// Code 5 is among those supplierVatCode accepts, so the two rules do not report the same code
// twice: that one rejects unknown codes, this one asks what a known code requires.
void supplierGroupMemberMissing(const InvoiceContext& c, Hits& hits) {
  const xmlNode* code = elementAt(supplierOf(c), "supplierTaxNumber/vatCode");
  if (textAt(code, "") == "5" && !has(supplierOf(c), "groupMemberTaxNumber"))
    hits.push_back({code, "the supplier's VAT code 5 marks a member of a VAT group: give the member's own tax number in "
                          "supplierInfo/groupMemberTaxNumber"});
}

// Only the first three characters decide, and they are compared as text. The number tested is that
// of the group member; the customer's own taxpayerId may begin with 177, since a group's number
// belongs there.
void customerGroupMemberIsGroup(const InvoiceContext& c, Hits& hits) {
  const xmlNode* member = elementAt(customerTaxNumberOf(c), "groupMemberTaxNumber");
  const std::string id = textAt(member, "taxpayerId");
  if (id.starts_with("177"))
    hits.push_back({member, "the customer's group member tax number " + id + " is a VAT group's own number (these begin "
                            "with 177); give the member's own tax number here and the group's in customerTaxNumber"});
}

// The countries whose VAT numbers the service knows, by their prefix.
constexpr std::string_view kCommunityPrefixes[] = {"AT", "BE", "BG", "CY", "CZ", "DE", "DK", "EE", "EL", "ES",
                                                   "FI", "FR", "GB", "HR", "IE", "IT", "LT", "LU", "LV", "MT",
                                                   "NL", "PL", "PT", "RO", "SE", "SI", "SK"};

void customerCommunityPrefix(const InvoiceContext& c, Hits& hits) {
  const xmlNode* number = elementAt(customerOf(c), "customerVatData/communityVatNumber");
  if (number == nullptr) return;
  // substr from position 0 does not throw on a short or empty text; it returns what there is. A
  // text under two characters then matches no prefix and is reported.
  const std::string prefix = textAt(number, "").substr(0, 2);
  // The comparison respects letter case, so "de" is not taken for DE. A Greek number must begin
  // with EL: GR is not in the list and is reported.
  for (std::string_view known : kCommunityPrefixes)
    if (prefix == known) return;
  hits.push_back({number, "the customer's EU VAT number " + textAt(number, "") + " does not begin with the code of a "
                          "member state (AT, BE, ... SK; Greece is EL)"});
}

// The hit goes to the representative's name here, while supplierIsFiscalRepresentative puts its
// hit on the supplier's tax number.
void supplierFiscalSameName(const InvoiceContext& c, Hits& hits) {
  const xmlNode* fiscal = elementAt(fiscalOf(c), "fiscalRepresentativeName");
  const xmlNode* supplier = elementAt(supplierOf(c), "supplierName");
  if (supplier != nullptr && fiscal != nullptr && textAt(supplier, "") == textAt(fiscal, ""))
    hits.push_back({fiscal, "the supplier and the fiscal representative have the same name"});
}

// The three conditions belong together: the supplier has a county code, a fiscal representative
// with a tax number is given, and the code is not 51. A representative without a taxpayerId does
// not set off the rule.
void fiscalRepresentativeCounty(const InvoiceContext& c, Hits& hits) {
  const xmlNode* county = elementAt(supplierOf(c), "supplierTaxNumber/countyCode");
  if (county != nullptr && has(fiscalOf(c), "fiscalRepresentativeTaxNumber/taxpayerId") && textAt(county, "") != "51")
    hits.push_back({county, "a fiscal representative is given only for a supplier whose tax number has the county code "
                            "51; the supplier's is " + textAt(county, "") + ": remove the fiscal representative or "
                            "check the supplier's tax number"});
}

// An address comes in a simple or a detailed form, so both paths are tried and the one that is
// absent is skipped. A country code that is present but empty is reported, since it is not HU.
void fiscalRepresentativeCountry(const InvoiceContext& c, Hits& hits) {
  for (const char* path : {"fiscalRepresentativeAddress/simpleAddress/countryCode",
                           "fiscalRepresentativeAddress/detailedAddress/countryCode"})
    if (const xmlNode* country = elementAt(fiscalOf(c), path); country != nullptr && textAt(country, "") != "HU")
      hits.push_back({country, "a fiscal representative's address is in Hungary: its country code must be HU, not " +
                                   textAt(country, "")});
}

void supplierCommunityNumber(const InvoiceContext& c, Hits& hits) {
  const xmlNode* number = elementAt(supplierOf(c), "communityVatNumber");
  // Both texts are read before the null test below because the message needs them as well as the
  // comparison.
  const std::string id = textAt(supplierOf(c), "supplierTaxNumber/taxpayerId"), text = textAt(number, "");
  // The length test must come before substr: the size is unsigned, so size - 8 of a shorter text
  // would wrap around and substr would throw. For HU12345678 the length is 10, substr(2) gives
  // 12345678, and that must equal the taxpayerId. A taxpayerId that is not 8 characters long is
  // not compared.
  if (number != nullptr && id.size() == 8 && (text.size() < 8 || text.substr(text.size() - 8) != id))
    hits.push_back({number, "the supplier's EU VAT number " + text + " does not end in the first 8 digits of its tax "
                            "number (" + id + ")"});
}

void modificationSameNumber(const InvoiceContext& c, Hits& hits) {
  // An invoice flagged as a utility settlement is exempt from the comparison.
  if (flagAt(detailOf(c), "utilitySettlementIndicator")) return;
  const xmlNode* number = elementAt(c.root, "invoiceNumber");
  // The reference is looked for first, so that a missing original number is not compared with a
  // missing or empty invoice number and found equal.
  if (has(c.invoice, "invoiceReference/originalInvoiceNumber") &&
      textAt(number, "") == textAt(c.invoice, "invoiceReference/originalInvoiceNumber"))
    hits.push_back({number, "the modifying document has the number of the invoice it modifies (" + textAt(number, "") +
                                "); it needs a number of its own"});
}

// Either end of the period is enough to expect the flag. A flag that is absent and one that is
// false are treated alike; they differ only in where the hit goes.
void periodicalSettlement(const InvoiceContext& c, Hits& hits) {
  const xmlNode* detail = detailOf(c);
  if (!has(detail, "invoiceDeliveryPeriodStart") && !has(detail, "invoiceDeliveryPeriodEnd")) return;
  if (flagAt(detail, "periodicalSettlement")) return;
  const xmlNode* flag = elementAt(detail, "periodicalSettlement");
  // Points at the flag when it is present with another value, as that is the text to change, and
  // at the invoice detail when the flag has yet to be added.
  hits.push_back({flag != nullptr ? flag : detail, "the invoice gives a delivery period, so it settles a period: set "
                                                   "periodicalSettlement true"});
}

// The limit is exclusive: 1000 passes and 1001 is reported. A text that gives no number is passed
// over here.
void modificationIndexUnreal(const InvoiceContext& c, Hits& hits) {
  const xmlNode* index = elementAt(c.invoice, "invoiceReference/modificationIndex");
  const auto value = numberAt(index, "");
  if (value && *value > 1000)
    hits.push_back({index, "modificationIndex " + textAt(index, "") + " is unrealistically large; it counts the "
                           "modifications of the invoice: 1 for the first, 2 for the second..."});
}

// The bounds the service watches exchange rates within, HUF for one unit.
struct RateBounds {
  // A view of a string literal, which lives as long as the program; a view of a temporary string
  // would dangle.
  std::string_view currency;
  // Both ends are inside the range: a EUR rate of exactly 250 or 500 passes.
  double minimum, maximum;
};
// A currency not listed here is not checked by exchangeRateExtreme. The ranges are wide because
// they are meant to catch slips of magnitude: for EUR 390 passes, while 39 and 3900 are reported,
// as is a rate given the wrong way round, such as 0.0026.
constexpr RateBounds kRateBounds[] = {{"EUR", 250, 500}, {"USD", 200, 500}, {"GBP", 250, 600}, {"CHF", 200, 500},
                                      {"BGN", 120, 300}, {"RON", 50, 150},  {"PLN", 50, 150},  {"UAH", 2, 30},
                                      {"SEK", 20, 60},   {"NOK", 20, 60},   {"MKD", 2, 20},    {"CZK", 5, 40},
                                      {"ILS", 40, 200},  {"DKK", 20, 100},  {"RSD", 1, 9},     {"BAM", 100, 300},
                                      {"HRK", 30, 90}};

void exchangeRateExtreme(const InvoiceContext& c, Hits& hits) {
  const std::string currency = textAt(detailOf(c), "currencyCode");
  const auto rate = numberAt(detailOf(c), "exchangeRate");
  if (!rate) return;
  // The loop does not stop at a match, and still gives at most one hit because each currency is
  // listed once. Listing one twice could report the same rate twice.
  for (const RateBounds& bounds : kRateBounds)
    if (currency == bounds.currency && (*rate < bounds.minimum || *rate > bounds.maximum))
      hits.push_back({elementAt(detailOf(c), "exchangeRate"),
                      "the exchange rate " + textAt(detailOf(c), "exchangeRate") + " is far from any rate of " + currency +
                          "; give the HUF value of one unit of " + currency});
}

// Warnings of the dates. Those of the clock skip where it is not given.

std::optional<long> todayDays(const InvoiceContext& c) { return daysOf(c.today); }
// The issue date is at the root, beside the invoice number, so the invoices of a batch
// modification share it. That is why rules that need only this date have the scope D.
const xmlNode* issueDateOf(const InvoiceContext& c) { return elementAt(c.root, "invoiceIssueDate"); }

// The common body of the two rules below, which differ in their code and operations in kRules;
// `what` only changes the wording of the message.
void issueInFuture(const InvoiceContext& c, Hits& hits, const char* what) {
  const auto today = todayDays(c), issue = daysOf(textAt(issueDateOf(c), ""));
  // Counted in whole days: an issue date 5 days ahead passes, 6 days ahead is reported. This is
  // far stricter than issueDateLate, so a date beyond that rule's limit gets this warning as well
  // as the error.
  if (today && issue && *issue > *today + 5)
    hits.push_back({issueDateOf(c), std::string("the ") + what + " issue date " + textAt(issueDateOf(c), "") +
                                        " is more than 5 days ahead of today"});
}
void issueDateFuture(const InvoiceContext& c, Hits& h) { issueInFuture(c, h, "invoice's"); }
void modificationIssueDateFuture(const InvoiceContext& c, Hits& h) { issueInFuture(c, h, "modifying document's"); }

// Looks back where issueInFuture looks ahead, and here the limit is included: a document issued 15
// days ago is reported, one issued 14 days ago is not.
void modificationIssueDateEarly(const InvoiceContext& c, Hits& hits) {
  const auto today = todayDays(c), issue = daysOf(textAt(issueDateOf(c), ""));
  if (today && issue && *issue <= *today - 15)
    hits.push_back({issueDateOf(c), "the modifying document was issued on " + textAt(issueDateOf(c), "") +
                                        ", 15 days or more before it is reported; report modifications promptly"});
}

void deliveryLapsed(const InvoiceContext& c, Hits& hits) {
  const xmlNode* delivery = elementAt(detailOf(c), "invoiceDeliveryDate");
  const auto day = daysOf(textAt(delivery, ""));
  // The length test keeps an empty date for today away from stoi, which throws when it finds no
  // digits to read.
  if (!day || c.today.size() != 10) return;
  // The limit is the first day of a calendar year, not today's day six years back. When today is
  // in 2024 it is 2018-01-01: a delivery on that day passes and one on the last day of 2017 is
  // reported, whatever the month is now.
  const auto limit = daysOf(std::to_string(std::stoi(c.today.substr(0, 4)) - 6) + "-01-01");
  if (limit && *day < *limit)
    hits.push_back({delivery, "the delivery date " + textAt(delivery, "") + " lies in a period that has lapsed (before " +
                                  std::to_string(std::stoi(c.today.substr(0, 4)) - 6) + ")"});
}

// Compares two dates of the document, so it needs no clock. The 13 months are counted as 397 days:
// a delivery 396 days after the issue passes, the next day is reported.
void deliveryFarAhead(const InvoiceContext& c, Hits& hits) {
  const xmlNode* delivery = elementAt(detailOf(c), "invoiceDeliveryDate");
  const auto day = daysOf(textAt(delivery, "")), issue = daysOf(textAt(issueDateOf(c), ""));
  if (day && issue && *day >= *issue + 397)
    hits.push_back({delivery, "the delivery date " + textAt(delivery, "") + " is 13 months or more after the issue date"});
}

// Needs both ends to be readable dates. A period that starts and ends on the same day is valid, so
// only an earlier end is reported.
void deliveryPeriodReversed(const InvoiceContext& c, Hits& hits) {
  const xmlNode* end = elementAt(detailOf(c), "invoiceDeliveryPeriodEnd");
  const auto from = daysOf(textAt(detailOf(c), "invoiceDeliveryPeriodStart")), to = daysOf(textAt(end, ""));
  if (from && to && *to < *from) hits.push_back({end, "the delivery period ends before it starts"});
}

// The latest delivery date of an aggregate invoice's lines.
std::optional<std::string> latestLineDelivery(const InvoiceContext& c) {
  // Stays empty when no line has a readable delivery date, and both aggregate rules are then
  // silent.
  std::optional<std::string> latest;
  for (const xmlNode* line : linesOf(c)) {
    const std::string date = textAt(line, "aggregateInvoiceLineData/lineDeliveryDate");
    // Dates written as year, month and day with fixed widths sort as text in calendar order, so
    // the strings are compared directly. The daysOf test comes first to keep out unreadable text,
    // which could otherwise win the comparison and hide the real latest date.
    if (daysOf(date) && (!latest || date > *latest)) latest = date;
  }
  // The result is the text as the line gives it, so callers can both compare it and put it in
  // their messages.
  return latest;
}

// An issue on the very day of the latest delivery passes. With lines delivered on the 5th, 12th
// and 9th of a month the latest is the 12th, so an issue on the 11th is reported.
void aggregateIssueBeforeDelivery(const InvoiceContext& c, Hits& hits) {
  const auto latest = latestLineDelivery(c);
  const std::string issue = textAt(issueDateOf(c), "");
  if (latest && daysOf(issue) && issue < *latest)
    hits.push_back({issueDateOf(c), "the aggregate invoice is issued on " + issue + ", before its latest line delivery (" +
                                        *latest + ")"});
}

void aggregateDeliveryNotLatest(const InvoiceContext& c, Hits& hits) {
  const auto latest = latestLineDelivery(c);
  const xmlNode* delivery = elementAt(detailOf(c), "invoiceDeliveryDate");
  // Must be equal, so a delivery date after the latest line is reported just as one before it is.
  // A missing delivery date is not reported here.
  if (latest && delivery != nullptr && textAt(delivery, "") != *latest)
    hits.push_back({delivery, "an aggregate invoice's delivery date must be its latest line delivery date (" + *latest + ")"});
}

// One-letter names for the table below, so that most entries fit on a line or two.
constexpr Severity E = Severity::Error;
constexpr Severity W = Severity::Warn;
// For rules that read only the root and what they reach from it. The rules marked so do not touch
// c.invoice, directly or through helpers such as detailOf and customerOf.
constexpr Scope D = Scope::Document;
// For rules that read a single invoice; a new rule that uses c.invoice, detailOf or customerOf
// belongs here, even when it puts its hit on an element of the root.
constexpr Scope I = Scope::Invoice;
// Operations are bits joined with |, so one entry can cover several. A modification and a
// cancellation mostly share their rules.
constexpr unsigned kModifyStorno = kModify | kStorno;

// An entry joins a rule's code, severity, operations, invoice categories, description, scope and
// function. The functions mostly do not repeat these conditions: createWithBatch would report a
// proper MODIFY batch if its entry allowed that operation, and the aggregate date rules do not
// test the category. Changing an entry's masks therefore changes what its rule means. Entries that
// are Off keep their function and can be switched on.
constexpr Rule kRules[] = {
    {"CREATE_WITH_BATCH_INVOICE_FOUND", E, kCreate, kAllCategories, "a batch modification sent as CREATE", D, createWithBatch},
    {"BATCH_INVOICE_CARDINALITY_ERROR", E, kModifyStorno, kAllCategories, "a batch modification of one invoice", D,
     batchCardinality},
    {"BATCH_INDEX_NOT_SEQUENTIAL", E, kModifyStorno, kAllCategories, "batchIndex not 1, 2, 3...", D, batchIndexSequence},
    {"CUSTOMER_NOT_IDENTICAL", E, kModifyStorno, kAllCategories, "customer tax numbers differ within a batch modification",
     D, customerNotIdentical},
    {"INVALID_INVOICE_NUMBER", E, kAllOperations, kAllCategories, "the invoice number begins or ends with whitespace", D,
     invoiceNumberBlanks},
    {"INVOICE_ISSUE_DATE_LATE", E, kAllOperations, kAllCategories, "issue date later than today + 1 year", D, issueDateLate},
    {"SUPPLIER_TAX_NUMBER_MISMATCH", E, kAllOperations, kAllCategories,
     "the supplier's tax number is not config.ini's TAXNUMBER", I, supplierTaxNumberMismatch},
    {"INVOICE_DELIVERY_DATE_LATE", E, kAllOperations, kAllCategories, "delivery date later than issue date + 5 years", I,
     deliveryDateLate},
    {"CUSTOMER_INFO_MISSING", E, kCreate, kAllCategories, "no customerInfo on a new invoice", I, customerInfoMissing},
    {"INVOICE_REFERENCE_EXPECTED", E, kModifyStorno, kAllCategories, "no invoiceReference on a modification", I,
     referenceExpected},
    {"INVOICE_REFERENCE_NOT_EXPECTED", E, kCreate, kAllCategories, "invoiceReference on a new invoice", I,
     referenceNotExpected},
    {"CUSTOMER_DATA_NOT_EXPECTED", E, kAllOperations, kAllCategories,
     "tax number, name or address of a private-person customer", I, customerDataNotExpected},
    {"CUSTOMER_DATA_EXPECTED", E, kAllOperations, kAllCategories, "no name or address of a customer who is no private person",
     I, customerDataExpected},
    {"MISSING_CUSTOMER_DOMESTIC_TAXNUMBER", E, kAllOperations, kAllCategories,
     "no Hungarian tax number of a DOMESTIC customer", I, domesticTaxNumberMissing},
    {"CUSTOMER_COMMUNITY_TAXNUMBER_NOT_EXPECTED", E, kAllOperations, kAllCategories,
     "an EU VAT number for a DOMESTIC customer", I, domesticWithCommunityNumber},
    {"CUSTOMER_THIRD_STATE_TAXNUMBER_NOT_EXPECTED", E, kAllOperations, kAllCategories,
     "a non-EU tax number for a DOMESTIC customer", I, domesticWithThirdStateNumber},
    {"DOMESTIC_TAXNUMBER_EXPECTED_REVERSE_CHARGE", E, kCreate | kModify, kAllCategories,
     "domestic reverse charge without the customer's Hungarian tax number", I, reverseChargeNeedsTaxNumber},
    {"ELECTRONIC_INVOICE_HASH_EXPECTED", E, kAllOperations, kAllCategories,
     "an electronic invoice report sent without its hash (submit without --electronic-hash)", D, electronicHashExpected},
    {"INVOICE_APPEARANCE_MISMATCH", E, kAllOperations, kAllCategories,
     "an electronic invoice report whose appearance is not ELECTRONIC", I, appearanceMismatch},
    // The service's temporary refusal of electronic invoice reports; the
    // service takes them now, so the rule ships off.
    {"INVOICE_COMPLETENESS_NOT_ALLOWED", Severity::Off, kAllOperations, kAllCategories,
     "completenessIndicator true not taken (temporary)", D, completenessNotAllowed},
    {"INVOICE_COMPLETENESS_MERGED_ITEM_INDICATOR_MISMATCH", E, kAllOperations, kAllCategories,
     "an electronic invoice report with merged items", I, completenessMerged},
    {"INVOICE_COMPLETENESS_PRIVATE_PERSON_INDICATOR_MISMATCH", E, kAllOperations, kAllCategories,
     "an electronic invoice report to a private person", I, completenessPrivatePerson},
    {"SUPPLIER_CUSTOMER_MATCH_TAXPAYER", W, kAllOperations, kAllCategories, "supplier and customer tax numbers identical",
     I, sameTaxpayer},
    {"SUPPLIER_CUSTOMER_MATCH_NAME", W, kAllOperations, kAllCategories, "supplier and customer names identical (OTHER)", I,
     sameName},
    {"SUPPLIER_CUSTOMER_MATCH_BANKACCOUNT", W, kAllOperations, kAllCategories,
     "supplier and customer bank accounts identical (OTHER)", I, sameBankAccount},
    {"SUPPLIER_FISCAL_MATCH_TAXPAYER", W, kAllOperations, kAllCategories,
     "supplier and fiscal representative tax numbers identical", I, supplierIsFiscalRepresentative},
    {"INCORRECT_HEAD_DATA_CURRENCY_CODE_HUF", W, kAllOperations, kAllCategories, "currency HUF with a rate other than 1", I,
     hufRateNotOne},
    {"INCORRECT_HEAD_DATA_EXCHANGE_RATE_1", W, kAllOperations, kAllCategories, "rate 1 with a currency other than HUF", I,
     rateOneNotHuf},
    {"SUPPLIER_FISCAL_MATCH_NAME", W, kAllOperations, kAllCategories, "supplier and fiscal representative names identical",
     I, supplierFiscalSameName},
    {"INCORRECT_HEAD_DATA_FISCALREPRESENTATIVE", W, kAllOperations, kAllCategories,
     "a fiscal representative for a supplier whose county code is not 51", I, fiscalRepresentativeCounty},
    {"INCORRECT_VAT_CODE_SUPPLIER", W, kAllOperations, kAllCategories, "the supplier's VAT code not 1, 2, 3 or 5", I,
     supplierVatCode},
    {"INCORRECT_VAT_CODE_SUPPLIER_GROUPMEMBER_MISSING", W, kAllOperations, kAllCategories,
     "the supplier's VAT code 5 without its group member's tax number", I, supplierGroupMemberMissing},
    {"INCORRECT_HEAD_DATA_CUSTOMER_GROUPMEMBER_TAXNUMBER", W, kAllOperations, kAllCategories,
     "the customer's group member tax number is a VAT group's (177...)", I, customerGroupMemberIsGroup},
    // Withdrawn by the service; kept for whoever turns it on.
    {"INCORRECT_HEAD_DATA_CUSTOMER_COMMUNITY_VAT_NUMBER", Severity::Off, kAllOperations, kAllCategories,
     "the customer's EU VAT number without a member state's prefix", I, customerCommunityPrefix},
    {"INCORRECT_VAT_CODE_FISCALREPRESENTATIVE", W, kAllOperations, kAllCategories,
     "the fiscal representative's VAT code not 1, 2 or 4", I, fiscalVatCode},
    {"INCORRECT_VAT_CODE_TAXNUMBEROFOBLIGATOR", W, kAllOperations, kAllCategories,
     "the product fee payer's VAT code not 1, 2, 3 or 5", I, obligatedVatCode},
    {"INCORRECT_COUNTRY_CODE_FISCALREPRESENTATIVEADDRESS", W, kAllOperations, kAllCategories,
     "the fiscal representative's address not in HU", I, fiscalRepresentativeCountry},
    {"INCORRECT_HEAD_DATA_SUPPLIER_COMMUNITY_VAT_NUMBER", W, kAllOperations, kAllCategories,
     "the supplier's EU VAT number does not end in its tax number's 8 digits", I, supplierCommunityNumber},
    {"INCORRECT_HEAD_DATA_MOD_REF_INVOICE_NUMBER", W, kModifyStorno, kAllCategories,
     "a modifying document numbered as the invoice it modifies", I, modificationSameNumber},
    {"INCORRECT_HEAD_DATA_PERIODICAL_SETTLEMENT", W, kAllOperations, kAllCategories,
     "a delivery period without periodicalSettlement true", I, periodicalSettlement},
    {"INCONSISTENT_MODIFICATION_DATA_MODIFICATIONINDEX_UNREAL", W, kModifyStorno, kAllCategories,
     "modificationIndex over 1000", I, modificationIndexUnreal},
    {"INCORRECT_HEAD_DATA_EXCHANGERATE_EXTREME", W, kAllOperations, kAllCategories,
     "an exchange rate outside the bounds the service watches for its currency", I, exchangeRateExtreme},
    {"INCORRECT_DATE_INVOICE_ISSUE_DATE_LATE", W, kCreate, kAllCategories, "issue date more than 5 days ahead of today", D,
     issueDateFuture},
    {"INCORRECT_DATE_INVOICE_MODIFICATION_ISSUE_DATE_LATE", W, kModifyStorno, kAllCategories,
     "a modification's issue date more than 5 days ahead of today", D, modificationIssueDateFuture},
    {"INCORRECT_DATE_INVOICE_MODIFICATION_ISSUE_DATE_EARLY", W, kModifyStorno, kAllCategories,
     "a modification reported 15 days or more after its issue", D, modificationIssueDateEarly},
    {"INCORRECT_DATE_INVOICE_DELIVERY_DATE_EARLY", W, kAllOperations, kAllCategories,
     "delivery date before the sixth year before today", I, deliveryLapsed},
    {"INCORRECT_DATE_INVOICE_DELIVERY_DATE_LATE", W, kAllOperations, kAllCategories,
     "delivery date 397 days or more after the issue date", I, deliveryFarAhead},
    {"INCORRECT_DATE_INVOICE_DELIVERY_TO_FROM", W, kAllOperations, kAllCategories, "delivery period ends before it starts", I,
     deliveryPeriodReversed},
    {"INCORRECT_DATE_AGGREGATE_INVOICE_ISSUE_DATE", W, kAllOperations, kAggregate,
     "aggregate invoice issued before its latest line delivery", I, aggregateIssueBeforeDelivery},
    {"INCORRECT_DATE_AGGREGATE_INVOICE_DELIVERY_DATE", W, kAllOperations, kAggregate,
     "aggregate invoice's delivery date not its latest line delivery", I, aggregateDeliveryNotLatest},
};

}  // namespace

// The only way to the table from outside, since kRules is in the unnamed namespace. The array is
// static, so the span stays valid for the whole run, and its const elements cannot be changed
// through it.
std::span<const Rule> documentRules() { return kRules; }

}  // namespace validation
