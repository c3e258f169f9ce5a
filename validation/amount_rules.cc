// The warnings over the invoice's arithmetic: each line's product, its HUF
// conversion and its gross sum, and the summary's sums by VAT rate and in
// total, within the service's tolerance for rounding.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <map>

#include "validation/invoice_facts.h"

namespace validation {
namespace {

// The service tolerates a difference of 1 % of the reference amount, but
// at least 1 HUF, or in the invoice's currency the larger of 0.01 and one
// forint's worth.
enum class Unit { Huf, Currency };

// The floor under the 1 % tolerance. In the invoice's currency one forint is worth 1 /
// exchangeRate: at a rate of 400 that is 0.0025, so 0.01 wins, while at 2.5 it is 0.4 and replaces
// 0.01. The result is 1 for HUF amounts whatever the rate, so callers comparing HUF may pass any
// rate.
double minimumDifference(double exchangeRate, Unit unit) {
  if (unit == Unit::Huf) return 1;
  // The test on the rate keeps a zero out of the division and a negative rate from giving a
  // negative floor; either one falls back to 0.01.
  return exchangeRate > 0 ? std::max(0.01, 1 / exchangeRate) : 0.01;
}

// The reference is separate from the two compared numbers because callers differ in what they take
// 1 % of: the computed value, the stated one, or the whole invoice's total. For a reference of
// 12700 HUF the limit is 127; for 50 HUF 1 % is only 0.5, so the floor of 1 applies.
bool beyondTolerance(double expected, double given, double reference, double exchangeRate, Unit unit) {
  // The absolute value makes the limit work for negative amounts too: a reference of -5000 allows
  // 50, just as 5000 does.
  const double allowed = std::max(0.01 * std::fabs(reference), minimumDifference(exchangeRate, unit));
  // The 1e-9 keeps a difference that lies exactly on the limit from being reported through binary
  // rounding: 101 against 100, with a reference of 100, passes.
  return std::fabs(expected - given) > allowed + 1e-9;
}

// Two decimals, for the messages and also for the numbers in rateKey, so changing the format
// changes which VAT rates count as equal. snprintf cuts a longer text at the buffer's end and
// still terminates it.
std::string amountText(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

// For the tolerance only: an invoice without an exchange rate counts as rate 1, which makes the
// floor in its currency 1 as well. The conversion checks do not use this default; they skip when
// there is no rate.
double invoiceRate(const InvoiceContext& c) { return numberAt(detailOf(c), "exchangeRate").value_or(1); }

// A line's exchange rate: an aggregate invoice's line has its own.
enum class RateOf { Invoice, AggregateLine };

std::optional<double> rateFor(const InvoiceContext& c, const xmlNode* line, RateOf source) {
  // Only this branch looks at the line, which is why convertedLine may pass a null line when it
  // asks for the invoice's rate.
  if (source == RateOf::AggregateLine) return numberAt(line, "aggregateInvoiceLineData/lineExchangeRate");
  return numberAt(detailOf(c), "exchangeRate");
}

// value × rate against the value in HUF, for every line that has all three.
void convertedLine(const InvoiceContext& c, Hits& hits, std::string_view value, std::string_view huf, RateOf source,
                   const char* what) {
  // The invoice's rate is the same for every line, so it is looked up once before the loop. For an
  // aggregate invoice this stays empty and the rate is read line by line below.
  const auto headRate = source == RateOf::Invoice ? rateFor(c, nullptr, source) : std::nullopt;
  for (const xmlNode* line : linesOf(c)) {
    const auto amount = numberAt(line, value), inHuf = numberAt(line, huf);
    const auto rate = source == RateOf::Invoice ? headRate : rateFor(c, line, source);
    // An absent number means the comparison cannot be made, not that it failed, so the line is
    // passed over without a hit.
    if (!amount || !inHuf || !rate) continue;
    const double expected = *amount * *rate;
    // The 1 % is taken of the computed value. For example, 100 at a rate of 400 gives 40000 HUF
    // and allows 400 either way: 40400 passes and 40500 is reported.
    if (beyondTolerance(expected, *inHuf, expected, *rate, Unit::Huf))
      hits.push_back({elementAt(line, huf), "line " + textAt(line, "lineNumber") + ": " + what + " " + amountText(*amount) +
                                                " at the exchange rate " + amountText(*rate) + " is " + amountText(expected) +
                                                " HUF, not " + amountText(*inHuf)});
  }
}

// Paths relative to one line's element. The lineAmountsNormal and lineAmountsSimplified branches
// are alternatives to the checks: one that finds no number under its own branch skips the line, so
// the same loop can run over lines of either shape.
constexpr std::string_view kNet = "lineAmountsNormal/lineNetAmountData/lineNetAmount";
constexpr std::string_view kNetHuf = "lineAmountsNormal/lineNetAmountData/lineNetAmountHUF";
constexpr std::string_view kVat = "lineAmountsNormal/lineVatData/lineVatAmount";
constexpr std::string_view kVatHuf = "lineAmountsNormal/lineVatData/lineVatAmountHUF";
constexpr std::string_view kGross = "lineAmountsNormal/lineGrossAmountData/lineGrossAmountNormal";
constexpr std::string_view kGrossHuf = "lineAmountsNormal/lineGrossAmountData/lineGrossAmountNormalHUF";
constexpr std::string_view kSimplifiedGross = "lineAmountsSimplified/lineGrossAmountSimplified";
constexpr std::string_view kSimplifiedGrossHuf = "lineAmountsSimplified/lineGrossAmountSimplifiedHUF";

// This and the wrappers below only fix convertedLine's paths, rate source and wording, giving the
// rule table one function of the plain (context, hits) form for each rule.
void netHuf(const InvoiceContext& c, Hits& h) { convertedLine(c, h, kNet, kNetHuf, RateOf::Invoice, "the net amount"); }
void vatHuf(const InvoiceContext& c, Hits& h) { convertedLine(c, h, kVat, kVatHuf, RateOf::Invoice, "the VAT amount"); }
void unitPriceHuf(const InvoiceContext& c, Hits& h) { convertedLine(c, h, "unitPrice", "unitPriceHUF", RateOf::Invoice, "the unit price"); }
void grossHuf(const InvoiceContext& c, Hits& h) { convertedLine(c, h, kGross, kGrossHuf, RateOf::Invoice, "the gross amount"); }
void simplifiedGrossHuf(const InvoiceContext& c, Hits& h) {
  convertedLine(c, h, kSimplifiedGross, kSimplifiedGrossHuf, RateOf::Invoice, "the gross amount");
}
// The aggregate variants read the same amounts as those above but multiply by each line's own
// rate. The rule table must therefore pair them with kAggregate and the others with kNotAggregate.
void aggregateNetHuf(const InvoiceContext& c, Hits& h) { convertedLine(c, h, kNet, kNetHuf, RateOf::AggregateLine, "the net amount"); }
void aggregateVatHuf(const InvoiceContext& c, Hits& h) { convertedLine(c, h, kVat, kVatHuf, RateOf::AggregateLine, "the VAT amount"); }
void aggregateUnitPriceHuf(const InvoiceContext& c, Hits& h) {
  convertedLine(c, h, "unitPrice", "unitPriceHUF", RateOf::AggregateLine, "the unit price");
}
void aggregateGrossHuf(const InvoiceContext& c, Hits& h) {
  convertedLine(c, h, kGross, kGrossHuf, RateOf::AggregateLine, "the gross amount");
}

// quantity × unit price less the discount (a value, or a rate of the product).
std::optional<double> lineProduct(const xmlNode* line) {
  // Without both a quantity and a unit price there is no product, and the caller skips the line.
  const auto quantity = numberAt(line, "quantity"), price = numberAt(line, "unitPrice");
  if (!quantity || !price) return std::nullopt;
  const double product = *quantity * *price;
  // A discount value takes precedence: when a line has both a value and a rate, the rate is not
  // applied as well. For 10 × 200 = 2000, a value of 150 gives 1850.
  if (const auto value = numberAt(line, "lineDiscountData/discountValue")) return product - *value;
  // The rate is a fraction, not a percentage: 0.1 on a product of 2000 takes off 200 and leaves
  // 1800.
  if (const auto rate = numberAt(line, "lineDiscountData/discountRate")) return product - product * *rate;
  return product;
}

// Compares lineProduct with the amount under amountPath, in the invoice's currency. The exchange
// rate does not enter the product; it only sets the smallest tolerated difference.
void productAgainst(const InvoiceContext& c, Hits& hits, std::string_view amountPath, const char* what) {
  const double exchangeRate = invoiceRate(c);
  for (const xmlNode* line : linesOf(c)) {
    const auto product = lineProduct(line);
    const auto amount = numberAt(line, amountPath);
    // Lines that isNewLine turns down are left out even when their numbers are complete.
    if (!isNewLine(c, line) || !product || !amount) continue;
    // With a product of 1800 the limit is 18, so a stated 1815 passes and 1820 is reported.
    if (beyondTolerance(*product, *amount, *product, exchangeRate, Unit::Currency))
      hits.push_back({elementAt(line, amountPath), "line " + textAt(line, "lineNumber") + ": quantity × unit price" +
                                                       (has(line, "lineDiscountData") ? " less the discount" : "") + " is " +
                                                       amountText(*product) + ", but the " + what + " is " +
                                                       amountText(*amount)});
  }
}
// The same product is held against the net amount on normal lines and, in lineSimplifiedGross,
// against the gross amount on simplified ones, so only the path and the wording differ.
void lineNet(const InvoiceContext& c, Hits& h) { productAgainst(c, h, kNet, "net amount"); }
void lineSimplifiedGross(const InvoiceContext& c, Hits& h) { productAgainst(c, h, kSimplifiedGross, "gross amount"); }

// Works on the HUF amounts alone, so no conversion is involved. All three must be present; a line
// with no HUF VAT amount, for instance, is skipped rather than treated as having zero VAT.
void lineGrossSum(const InvoiceContext& c, Hits& hits) {
  for (const xmlNode* line : linesOf(c)) {
    const auto net = numberAt(line, kNetHuf), vat = numberAt(line, kVatHuf), gross = numberAt(line, kGrossHuf);
    if (!net || !vat || !gross) continue;
    // The rate of 1 is a filler, since the HUF floor ignores it. Net 1000 + VAT 270 is 1270: a
    // gross of 1280 is 10 off with 12.80 allowed and passes, while 1290 is 20 off with 12.90
    // allowed and is reported.
    if (beyondTolerance(*net + *vat, *gross, *gross, 1, Unit::Huf))
      hits.push_back({elementAt(line, kGrossHuf), "line " + textAt(line, "lineNumber") + ": net " + amountText(*net) +
                                                      " + VAT " + amountText(*vat) + " HUF is " + amountText(*net + *vat) +
                                                      ", not the gross " + amountText(*gross)});
  }
}

// The summary.

const xmlNode* normalSummaryOf(const InvoiceContext& c) { return elementAt(c.invoice, "invoiceSummary/summaryNormal"); }
// The gross totals sit in an element of their own beside summaryNormal, and both normal and
// simplified invoices' checks read them from here.
const xmlNode* grossDataOf(const InvoiceContext& c) { return elementAt(c.invoice, "invoiceSummary/summaryGrossData"); }

// Nodes without a number at the path add nothing. The optional flag tells a true sum of zero from
// having had nothing to add, which the returned 0 alone cannot.
double sumAt(std::span<const xmlNode* const> nodes, std::string_view path, bool* any = nullptr) {
  double sum = 0;
  for (const xmlNode* node : nodes)
    if (const auto value = numberAt(node, path)) {
      sum += *value;
      // The flag is only ever raised here, never cleared, so the caller has to start it at false.
      if (any != nullptr) *any = true;
    }
  return sum;
}

// A total against the sum of its parts.
void totalOf(const InvoiceContext& c, Hits& hits, const xmlNode* totalParent, std::string_view totalPath, double sum,
             Unit unit, const char* parts) {
  // A summary that does not state the total gives nothing to compare, so there is no hit. Whether
  // missing parts should also silence the check is left to the caller, which decides it before
  // calling.
  const auto total = numberAt(totalParent, totalPath);
  if (!total) return;
  // The 1 % is of the stated total, not of the sum. With a stated total of 0 only the floor is
  // left: 1 HUF, or the currency's minimum.
  if (beyondTolerance(sum, *total, *total, invoiceRate(c), unit))
    hits.push_back({elementAt(totalParent, totalPath), std::string(parts) + " add up to " + amountText(sum) + ", not " +
                                                           textAt(totalParent, totalPath)});
}

// One element for each VAT rate of the normal summary. The list is built anew on each call, and
// sumAt may take it as a temporary because it lives until the whole call expression ends.
std::vector<const xmlNode*> byRates(const InvoiceContext& c) { return elementsAt(normalSummaryOf(c), "summaryByVatRate"); }

// No flag is passed to sumAt here, so rates without a net amount count as 0 and a stated total is
// still compared with that sum.
void invoiceNet(const InvoiceContext& c, Hits& h) {
  totalOf(c, h, normalSummaryOf(c), "invoiceNetAmount", sumAt(byRates(c), "vatRateNetData/vatRateNetAmount"),
          Unit::Currency, "the net amounts by VAT rate");
}
void invoiceNetHuf(const InvoiceContext& c, Hits& h) {
  totalOf(c, h, normalSummaryOf(c), "invoiceNetAmountHUF", sumAt(byRates(c), "vatRateNetData/vatRateNetAmountHUF"),
          Unit::Huf, "the HUF net amounts by VAT rate");
}
void invoiceVat(const InvoiceContext& c, Hits& h) {
  totalOf(c, h, normalSummaryOf(c), "invoiceVatAmount", sumAt(byRates(c), "vatRateVatData/vatRateVatAmount"),
          Unit::Currency, "the VAT amounts by VAT rate");
}
// Unlike the other totals by VAT rate, this one stays silent when no rate states a HUF VAT amount;
// otherwise a sum of 0 from absent numbers would be reported against the stated total.
void invoiceVatHuf(const InvoiceContext& c, Hits& h) {
  bool any = false;
  const double sum = sumAt(byRates(c), "vatRateVatData/vatRateVatAmountHUF", &any);
  if (any) totalOf(c, h, normalSummaryOf(c), "invoiceVatAmountHUF", sum, Unit::Huf, "the HUF VAT amounts by VAT rate");
}
// The parts are the two stated totals of summaryNormal, not recomputed sums, so an error in the
// amounts by rate is reported by the checks above and not again here. If either total is absent,
// no sum is formed.
void invoiceGross(const InvoiceContext& c, Hits& h) {
  const auto net = numberAt(normalSummaryOf(c), "invoiceNetAmount"), vat = numberAt(normalSummaryOf(c), "invoiceVatAmount");
  if (net && vat) totalOf(c, h, grossDataOf(c), "invoiceGrossAmount", *net + *vat, Unit::Currency, "the net and VAT totals");
}
void invoiceGrossHuf(const InvoiceContext& c, Hits& h) {
  const auto net = numberAt(normalSummaryOf(c), "invoiceNetAmountHUF");
  const auto vat = numberAt(normalSummaryOf(c), "invoiceVatAmountHUF");
  if (net && vat) totalOf(c, h, grossDataOf(c), "invoiceGrossAmountHUF", *net + *vat, Unit::Huf, "the HUF net and VAT totals");
}
// Goes past the amounts by VAT rate and adds up the lines directly. The flag keeps an invoice
// whose lines carry no HUF net amounts from being compared with 0.
void invoiceNetFromLinesHuf(const InvoiceContext& c, Hits& h) {
  bool any = false;
  const double sum = sumAt(linesOf(c), kNetHuf, &any);
  if (any) totalOf(c, h, normalSummaryOf(c), "invoiceNetAmountHUF", sum, Unit::Huf, "the lines' HUF net amounts");
}
// Here too the flag must be raised by at least one line before the total is judged; lines without
// a simplified gross amount add nothing to the sum.
void simplifiedGrossFromLines(const InvoiceContext& c, Hits& h) {
  bool any = false;
  const double sum = sumAt(linesOf(c), kSimplifiedGross, &any);
  if (any) totalOf(c, h, grossDataOf(c), "invoiceGrossAmount", sum, Unit::Currency, "the lines' gross amounts");
}
void simplifiedGrossFromLinesHuf(const InvoiceContext& c, Hits& h) {
  bool any = false;
  const double sum = sumAt(linesOf(c), kSimplifiedGrossHuf, &any);
  if (any) totalOf(c, h, grossDataOf(c), "invoiceGrossAmountHUF", sum, Unit::Huf, "the lines' HUF gross amounts");
}
// summarySimplified may occur several times, one for each VAT content, so the list is taken from
// the invoice's root rather than from a single summary element.
std::vector<const xmlNode*> byContents(const InvoiceContext& c) { return elementsAt(c.invoice, "invoiceSummary/summarySimplified"); }
// Compares gross amounts, though the rule table lists it under a code that speaks of the invoice's
// VAT amount; the same holds for the HUF variant below.
void simplifiedGrossFromContents(const InvoiceContext& c, Hits& h) {
  totalOf(c, h, grossDataOf(c), "invoiceGrossAmount", sumAt(byContents(c), "vatContentGrossAmount"), Unit::Currency,
          "the gross amounts by VAT content");
}
void simplifiedGrossFromContentsHuf(const InvoiceContext& c, Hits& h) {
  totalOf(c, h, grossDataOf(c), "invoiceGrossAmountHUF", sumAt(byContents(c), "vatContentGrossAmountHUF"), Unit::Huf,
          "the HUF gross amounts by VAT content");
}

// The VAT of each rate: net × rate.
void rateVat(const InvoiceContext& c, Hits& hits, std::string_view netPath, std::string_view vatPath, Unit unit) {
  for (const xmlNode* byRate : byRates(c)) {
    const auto percentage = numberAt(byRate, "vatRate/vatPercentage");
    const auto net = numberAt(byRate, netPath), vat = numberAt(byRate, vatPath);
    // Rates without a percentage, such as an exemption, have no product to check, and a net of
    // exactly 0 is passed over whatever VAT is stated beside it.
    if (!percentage || !net || !vat || *net == 0) continue;
    // vatPercentage is a fraction: 1000 × 0.27 is 270. The tolerance is 1 % of the stated VAT, so
    // 272 passes (2 off, 2.72 allowed) and 275 is reported (5 off, 2.75 allowed).
    const double expected = *net * *percentage;
    if (beyondTolerance(expected, *vat, *vat, invoiceRate(c), unit))
      hits.push_back({elementAt(byRate, vatPath), "at the VAT rate " + textAt(byRate, "vatRate/vatPercentage") + ", the net " +
                                                      amountText(*net) + " carries " + amountText(expected) + " VAT, not " +
                                                      amountText(*vat)});
  }
}
void rateVatAmount(const InvoiceContext& c, Hits& h) {
  rateVat(c, h, "vatRateNetData/vatRateNetAmount", "vatRateVatData/vatRateVatAmount", Unit::Currency);
}
void rateVatAmountHuf(const InvoiceContext& c, Hits& h) {
  rateVat(c, h, "vatRateNetData/vatRateNetAmountHUF", "vatRateVatData/vatRateVatAmountHUF", Unit::Huf);
}

// A number's text in a rate's key, made again only for another number:
// an invoice's lines mostly share one rate.
class RateNumbers {
 public:
  // Remembers only the last number. The returned reference points into this object and its text
  // changes with the next different number, so a caller must copy or append it before asking
  // again.
  const std::string& textOf(double value) {
    // Comparing bits rather than values keeps 0.0 and -0.0 apart, whose texts differ, and lets a
    // repeated NaN match itself, which == would not.
    const auto bits = std::bit_cast<std::uint64_t>(value);
    // The empty text marks the first call: bits_ starts at 0, which is also the pattern of 0.0, so
    // without this test a first value of 0.0 would return an empty text.
    if (text_.empty() || bits != bits_) {
      bits_ = bits;
      text_ = amountText(value);
    }
    return text_;
  }

 private:
  std::uint64_t bits_ = 0;
  std::string text_;
};

// What tells one VAT rate from another: the element under vatRate and its
// value (vatPercentage 0.27, vatExemption AAM, vatOutOfScope ATK...).
std::string rateKey(const xmlNode* vatRate, RateNumbers& numbers) {
  // Built the same way for a line's rate and a summary's, so the two can meet in a map. A rate of
  // 0.27 gives "vatPercentage=2700.00;" however many trailing zeros the document wrote. A null
  // vatRate gives an empty key, which groups the amounts that have no rate element.
  std::string key;
  for (const xmlNode* child = vatRate == nullptr ? nullptr : vatRate->children; child != nullptr; child = child->next) {
    // Whitespace between elements is a text node in libxml2; without this test, indentation would
    // become part of the key.
    if (child->type != XML_ELEMENT_NODE) continue;
    key += reinterpret_cast<const char*>(child->name);
    // A code's reason is free text: the case (and a mismatch's rate) tells.
    const auto number = numberAt(child, "");
    key += '=';
    if (number) {
      // Scaling before the two-decimal text keeps six decimals of the fraction: 0.27 becomes
      // 2700.00 and 0.275 becomes 2750.00, where unscaled they would come out as 0.27 and 0.28 at
      // best.
      key += numbers.textOf(*number * 10000);
    } else if (has(child, "case")) {
      key += textAt(child, "case");
      key += '/';
      key += textAt(child, "vatRate");
    } else {
      key += textAt(child, "");
    }
    // Closes each child's part, so that the parts of neighbouring children cannot run together.
    key += ';';
  }
  return key;
}

// Two passes: first the lines' amounts are gathered by rateKey, then each rate of the summary is
// looked up by the same key. Because the second pass walks the summary, each hit points at a
// summary element.
void netByRate(const InvoiceContext& c, Hits& hits, std::string_view linePath, std::string_view summaryPath, Unit unit) {
  std::map<std::string, double> lines;
  // Shared by both passes, so the text of a rate is reused from line to line and into the summary.
  RateNumbers numbers;
  for (const xmlNode* line : linesOf(c))
    if (const auto net = numberAt(line, linePath)) lines[rateKey(elementAt(line, "lineAmountsNormal/lineVatRate"), numbers)] += *net;
  // With no line amount at this path there is nothing to hold the summary against, and going on
  // would compare each of its rates with 0.
  if (lines.empty()) return;
  for (const xmlNode* byRate : byRates(c)) {
    const auto net = numberAt(byRate, summaryPath);
    if (!net || *net == 0) continue;
    // A rate that no line has is inserted with 0 by operator[], so a summary net of 500 without a
    // matching line is reported as adding up to 0.00.
    const double sum = lines[rateKey(elementAt(byRate, "vatRate"), numbers)];
    if (beyondTolerance(sum, *net, *net, invoiceRate(c), unit))
      hits.push_back({elementAt(byRate, summaryPath), "the lines of this VAT rate add up to a net " + amountText(sum) +
                                                          ", not " + amountText(*net)});
  }
}
void rateNetFromLines(const InvoiceContext& c, Hits& h) {
  netByRate(c, h, kNet, "vatRateNetData/vatRateNetAmount", Unit::Currency);
}
void rateNetFromLinesHuf(const InvoiceContext& c, Hits& h) {
  netByRate(c, h, kNetHuf, "vatRateNetData/vatRateNetAmountHUF", Unit::Huf);
}

// The summary's HUF amounts: each amount × the invoice's exchange rate.
void convertedSummary(const InvoiceContext& c, Hits& hits, const std::vector<const xmlNode*>& parents, std::string_view value,
                      std::string_view huf, const char* what) {
  // An invoice without an exchange rate is not checked at all; the default of 1 in invoiceRate
  // would wrongly demand that both amounts be equal.
  const auto rate = numberAt(detailOf(c), "exchangeRate");
  if (!rate) return;
  for (const xmlNode* parent : parents) {
    const auto amount = numberAt(parent, value), inHuf = numberAt(parent, huf);
    if (!amount || !inHuf) continue;
    const double expected = *amount * *rate;
    // As for the lines, the limit is 1 % of the converted value and at least 1 HUF: 250 at a rate
    // of 400 is 100000 HUF, and a stated amount may be up to 1000 away.
    if (beyondTolerance(expected, *inHuf, expected, *rate, Unit::Huf))
      hits.push_back({elementAt(parent, huf), std::string("the ") + what + " " + amountText(*amount) +
                                                  " at the exchange rate " + textAt(detailOf(c), "exchangeRate") + " is " +
                                                  amountText(expected) + " HUF, not " + amountText(*inHuf)});
  }
}
// Lets a single summary element go through convertedSummary's loop. A null becomes an empty list,
// so an absent element means no iterations and no hits.
std::vector<const xmlNode*> just(const xmlNode* node) {
  if (node == nullptr) return {};
  return {node};
}
void summaryVatHuf(const InvoiceContext& c, Hits& h) {
  convertedSummary(c, h, just(normalSummaryOf(c)), "invoiceVatAmount", "invoiceVatAmountHUF", "invoice's VAT amount");
}
void summaryNetHuf(const InvoiceContext& c, Hits& h) {
  convertedSummary(c, h, just(normalSummaryOf(c)), "invoiceNetAmount", "invoiceNetAmountHUF", "invoice's net amount");
}
void summaryGrossHuf(const InvoiceContext& c, Hits& h) {
  convertedSummary(c, h, just(grossDataOf(c)), "invoiceGrossAmount", "invoiceGrossAmountHUF", "invoice's gross amount");
}
void contentGrossHuf(const InvoiceContext& c, Hits& h) {
  convertedSummary(c, h, byContents(c), "vatContentGrossAmount", "vatContentGrossAmountHUF",
                   "gross amount of this VAT content");
}
void rateNetHuf(const InvoiceContext& c, Hits& h) {
  convertedSummary(c, h, byRates(c), "vatRateNetData/vatRateNetAmount", "vatRateNetData/vatRateNetAmountHUF",
                   "net amount of this VAT rate");
}
void rateVatHuf(const InvoiceContext& c, Hits& h) {
  convertedSummary(c, h, byRates(c), "vatRateVatData/vatRateVatAmount", "vatRateVatData/vatRateVatAmountHUF",
                   "VAT amount of this VAT rate");
}

// A new invoice's total below zero.
void negativeTotal(const xmlNode* parent, std::string_view path, Hits& hits) {
  // An absent total and a total of exactly 0 both pass. The check knows nothing of the operation;
  // the rule table limits it to kCreate, because a modification may rightly bring a total below
  // zero.
  const auto total = numberAt(parent, path);
  if (total && *total < 0)
    hits.push_back({elementAt(parent, path), "the invoice's total " + textAt(parent, path) + " is negative; an invoice "
                                             "that takes back an amount is a modification of the invoice it corrects"});
}
void negativeNet(const InvoiceContext& c, Hits& h) { negativeTotal(normalSummaryOf(c), "invoiceNetAmount", h); }
void negativeGross(const InvoiceContext& c, Hits& h) { negativeTotal(grossDataOf(c), "invoiceGrossAmount", h); }

// The simplified lines' gross amounts of each VAT content against the summary's.
void grossByContent(const InvoiceContext& c, Hits& hits, std::string_view linePath, std::string_view summaryPath,
                    std::string_view referencePath, Unit unit) {
  // Gathers by rateKey as netByRate does, but from the simplified lines' rates, and then looks up
  // each VAT content of the summary.
  std::map<std::string, double> lines;
  RateNumbers numbers;
  for (const xmlNode* line : linesOf(c))
    if (const auto gross = numberAt(line, linePath)) lines[rateKey(elementAt(line, "lineAmountsSimplified/lineVatRate"), numbers)] += *gross;
  if (lines.empty()) return;
  for (const xmlNode* byContent : byContents(c)) {
    const auto gross = numberAt(byContent, summaryPath);
    // A stated gross of 0 is still compared here, unlike in netByRate, so lines that add up to
    // more than the tolerance are reported against it.
    if (!gross) continue;
    const double sum = lines[rateKey(elementAt(byContent, "vatRate"), numbers)];
    // Given a path, the 1 % is of the invoice's total, and the content's own gross stands in if
    // that total is absent. With an invoice gross of 100000 a content of 5000 may be 1000 off,
    // where its own amount would allow only 50.
    const double reference = referencePath.empty() ? *gross : numberAt(grossDataOf(c), referencePath).value_or(*gross);
    if (beyondTolerance(sum, *gross, reference, invoiceRate(c), unit))
      hits.push_back({elementAt(byContent, summaryPath), "the lines of this VAT content add up to a gross " +
                                                             amountText(sum) + ", not " + amountText(*gross)});
  }
}
void contentGrossFromLines(const InvoiceContext& c, Hits& h) {
  grossByContent(c, h, kSimplifiedGross, "vatContentGrossAmount", "invoiceGrossAmount", Unit::Currency);
}
void contentGrossFromLinesHuf(const InvoiceContext& c, Hits& h) {
  grossByContent(c, h, kSimplifiedGrossHuf, "vatContentGrossAmountHUF", "", Unit::Huf);
}

// The product fee summary: quantity × rate, the amounts' sum, the lines' amounts.
void feeAmount(const InvoiceContext& c, Hits& hits) {
  // Every fee entry under productFeeSummary is checked by itself. The amounts are judged as HUF
  // whatever the invoice's currency, so the exchange rate passed along has no effect.
  for (const xmlNode* fee : elementsAt(c.invoice, "productFeeSummary/productFeeData")) {
    const auto quantity = numberAt(fee, "productFeeQuantity"), rate = numberAt(fee, "productFeeRate");
    const auto amount = numberAt(fee, "productFeeAmount");
    if (!quantity || !rate || !amount) continue;
    const double expected = *quantity * *rate;
    if (beyondTolerance(expected, *amount, expected, invoiceRate(c), Unit::Huf))
      hits.push_back({elementAt(fee, "productFeeAmount"), "the product fee quantity × rate is " + amountText(expected) +
                                                              ", not the fee amount " + amountText(*amount)});
  }
}

// Each productFeeSummary is added up separately against its own productChargeSum, so entries of
// one summary never count towards another's total.
void feeChargeSum(const InvoiceContext& c, Hits& hits) {
  for (const xmlNode* summary : elementsAt(c.invoice, "productFeeSummary"))
    totalOf(c, hits, summary, "productChargeSum", sumAt(elementsAt(summary, "productFeeData"), "productFeeAmount"),
            Unit::Huf, "the product fee amounts");
}

// Joins the category and the code's value, with the own value following directly, as one key for
// lines and summary alike. The key also appears in the message to name the code.
std::string feeCodeKey(const xmlNode* fee) {
  return textAt(fee, "productFeeCode/productCodeCategory") + "/" + textAt(fee, "productFeeCode/productCodeValue") +
         textAt(fee, "productFeeCode/productCodeOwnValue");
}

// Adds up by code on both sides before comparing, since one code may occur on several lines and in
// several summary entries. Only new lines count, as in productAgainst.
void feeAmountFromLines(const InvoiceContext& c, Hits& hits) {
  std::map<std::string, double> lines, summary;
  for (const xmlNode* line : linesOf(c))
    if (isNewLine(c, line))
      for (const xmlNode* fee : elementsAt(line, "lineProductFeeContent"))
        if (const auto amount = numberAt(fee, "productFeeAmount")) lines[feeCodeKey(fee)] += *amount;
  // Keeps one summary element for each code as the place a hit points at. It is filled together
  // with `summary`, so every key found there has an element here.
  std::map<std::string, const xmlNode*> first;
  for (const xmlNode* fee : elementsAt(c.invoice, "productFeeSummary/productFeeData"))
    if (const auto amount = numberAt(fee, "productFeeAmount")) {
      summary[feeCodeKey(fee)] += *amount;
      // emplace leaves an existing entry alone, so a repeated code keeps the element of its first
      // entry.
      first.emplace(feeCodeKey(fee), elementAt(fee, "productFeeAmount"));
    }
  // The lookup uses find, so a code that appears only in the summary is skipped rather than
  // compared with 0, which is how netByRate treats a rate without lines.
  for (const auto& [key, amount] : summary)
    if (const auto line = lines.find(key);
        line != lines.end() && beyondTolerance(line->second, amount, amount, invoiceRate(c), Unit::Huf))
      hits.push_back({first[key], "the lines' product fee amounts of the code " + key + " add up to " +
                                      amountText(line->second) + ", not the summary's " + amountText(amount)});
}

// Short names that keep the table's rows narrow; every rule below is a warning.
constexpr Severity W = Severity::Warn;
constexpr Scope I = Scope::Invoice;
constexpr Scope L = Scope::Lines;
// The categories are bit flags joined into masks. Conversions at the invoice's own rate use the
// first mask, since an aggregate invoice's lines have their own rates; checks on the normal
// amounts that need no line rate use the second.
constexpr unsigned kNotAggregate = kNormal | kSimplified;
constexpr unsigned kNormalAggregate = kNormal | kAggregate;

// Each row ties a code to its severity, the operations and categories it applies to, its
// description, its scope and the function that looks for hits. The functions do not test the
// category themselves, so a mask that is too wide is noticed only as far as missing numbers make a
// check skip. A new check needs a row here to be reached through amountRules.
constexpr Rule kRules[] = {
    {"INCORRECT_LINE_CALCULATION_NET_AMOUNT", W, kAllOperations, kNormalAggregate,
     "quantity × unit price (less discount) is not the line's net amount", L, lineNet},
    {"INCORRECT_LINE_CALCULATION_GROSS_AMOUNT", W, kAllOperations, kSimplified,
     "quantity × unit price (less discount) is not the simplified line's gross amount", L, lineSimplifiedGross},
    {"INCORRECT_LINE_CALCULATION_LINE_NET_AMOUNT_HUF", W, kAllOperations, kNotAggregate,
     "a line's net amount × exchange rate is not its HUF amount", L, netHuf},
    {"INCORRECT_LINE_CALCULATION_LINE_VAT_AMOUNT_HUF", W, kAllOperations, kNotAggregate,
     "a line's VAT amount × exchange rate is not its HUF amount", L, vatHuf},
    {"INCORRECT_LINE_CALCULATION_LINE_UNIT_PRICE_HUF", W, kAllOperations, kNotAggregate,
     "a line's unit price × exchange rate is not its HUF unit price", L, unitPriceHuf},
    {"INCORRECT_LINE_CALCULATION_LINE_GROSS_AMOUNT_NORMAL_HUF", W, kAllOperations, kNotAggregate,
     "a line's gross amount × exchange rate is not its HUF amount", L, grossHuf},
    {"INCORRECT_LINE_CALCULATION_LINE_GROSS_AMOUNT_SIMPLIFIED_HUF", W, kAllOperations, kSimplified,
     "a simplified line's gross amount × exchange rate is not its HUF amount", L, simplifiedGrossHuf},
    {"INCORRECT_LINE_CALCULATION_AGGREGATE_LINE_NET_AMOUNT_HUF", W, kAllOperations, kAggregate,
     "an aggregate line's net amount × its exchange rate is not its HUF amount", L, aggregateNetHuf},
    {"INCORRECT_LINE_CALCULATION_AGGREGATE_LINE_VAT_AMOUNT_HUF", W, kAllOperations, kAggregate,
     "an aggregate line's VAT amount × its exchange rate is not its HUF amount", L, aggregateVatHuf},
    {"INCORRECT_LINE_CALCULATION_AGGREGATE_LINE_UNIT_PRICE_HUF", W, kAllOperations, kAggregate,
     "an aggregate line's unit price × its exchange rate is not its HUF unit price", L, aggregateUnitPriceHuf},
    {"INCORRECT_LINE_CALCULATION_AGGREGATE_LINE_GROSS_AMOUNT_NORMAL_HUF", W, kAllOperations, kAggregate,
     "an aggregate line's gross amount × its exchange rate is not its HUF amount", L, aggregateGrossHuf},
    {"INCORRECT_LINE_CALCULATION_LINE_GROSS_AMOUNT_NORMAL_SUM", W, kAllOperations, kNormalAggregate,
     "a line's HUF net + VAT is not its HUF gross amount", L, lineGrossSum},
    {"INCORRECT_SUMMARY_CALCULATION_VAT_RATE_NET_AMOUNT_LINE", W, kAllOperations, kNormalAggregate,
     "the lines' net amounts of a VAT rate are not the summary's", I, rateNetFromLines},
    {"INCORRECT_SUMMARY_CALCULATION_VAT_RATE_NET_AMOUNT_HUF_LINE", W, kAllOperations, kNormalAggregate,
     "the lines' HUF net amounts of a VAT rate are not the summary's", I, rateNetFromLinesHuf},
    {"INCORRECT_SUMMARY_CALCULATION_INVOICE_NET_AMOUNT", W, kAllOperations, kNormalAggregate,
     "the net amounts by VAT rate do not add up to the invoice's net amount", I, invoiceNet},
    {"INCORRECT_SUMMARY_CALCULATION_INVOICE_NET_AMOUNT_HUF", W, kAllOperations, kNormalAggregate,
     "the HUF net amounts by VAT rate do not add up to the invoice's", I, invoiceNetHuf},
    {"INCORRECT_SUMMARY_CALCULATION_INVOICE_VAT_AMOUNT_SUMMARY", W, kAllOperations, kNormalAggregate,
     "the VAT amounts by VAT rate do not add up to the invoice's VAT amount", I, invoiceVat},
    {"INCORRECT_SUMMARY_CALCULATION_INVOICE_VAT_AMOUNT_HUF_SUMMARY", W, kAllOperations, kNormalAggregate,
     "the HUF VAT amounts by VAT rate do not add up to the invoice's", I, invoiceVatHuf},
    {"INCORRECT_SUMMARY_CALCULATION_INVOICE_GROSS_AMOUNT_SUMMARY", W, kAllOperations, kNormalAggregate,
     "the invoice's net + VAT is not its gross amount", I, invoiceGross},
    {"INCORRECT_SUMMARY_CALCULATION_INVOICE_GROSS_AMOUNT_HUF_SUMMARY", W, kAllOperations, kNormalAggregate,
     "the invoice's HUF net + VAT is not its HUF gross amount", I, invoiceGrossHuf},
    {"INCORRECT_SUMMARY_CALCULATION_VAT_RATE_VAT_AMOUNT_SUMMARY", W, kAllOperations, kNormalAggregate,
     "a VAT rate's net × rate is not its VAT amount", I, rateVatAmount},
    {"INCORRECT_SUMMARY_CALCULATION_VAT_RATE_VAT_AMOUNT_HUF_SUMMARY", W, kAllOperations, kNormalAggregate,
     "a VAT rate's HUF net × rate is not its HUF VAT amount", I, rateVatAmountHuf},
    {"INCORRECT_SUMMARY_CALCULATION_INVOICE_NET_AMOUNT_LINE_HUF", W, kAllOperations, kNormalAggregate,
     "the lines' HUF net amounts do not add up to the invoice's", I, invoiceNetFromLinesHuf},
    {"INCORRECT_SUMMARY_CALCULATION_INVOICE_GROSS_AMOUNT_LINE", W, kAllOperations, kSimplified,
     "the simplified lines' gross amounts do not add up to the invoice's", I, simplifiedGrossFromLines},
    {"INCORRECT_SUMMARY_CALCULATION_INVOICE_GROSS_AMOUNT_HUF_LINE", W, kAllOperations, kSimplified,
     "the simplified lines' HUF gross amounts do not add up to the invoice's", I, simplifiedGrossFromLinesHuf},
    {"INCORRECT_SUMMARY_CALCULATION_INVOICE_VAT_AMOUNT", W, kAllOperations, kSimplified,
     "the gross amounts by VAT content do not add up to the invoice's", I, simplifiedGrossFromContents},
    {"INCORRECT_SUMMARY_CALCULATION_INVOICE_VAT_AMOUNT_HUF", W, kAllOperations, kSimplified,
     "the HUF gross amounts by VAT content do not add up to the invoice's", I, simplifiedGrossFromContentsHuf},
    {"INCORRECT_SUMMARY_CALCULATION_VAT_CONTENT_GROSS_AMOUNT_SUMMARY_SIMPLIFIED", W, kAllOperations, kSimplified,
     "the simplified lines' gross amounts of a VAT content are not the summary's", I, contentGrossFromLines},
    {"INCORRECT_SUMMARY_CALCULATION_VAT_CONTENT_GROSS_AMOUNT_HUF_SUMMARY_SIMPLIFIED", W, kAllOperations, kSimplified,
     "the simplified lines' HUF gross amounts of a VAT content are not the summary's", I, contentGrossFromLinesHuf},
    {"INCORRECT_SUMMARY_DATA_INVOICE_VAT_AMOUNT_HUF", W, kAllOperations, kNormal,
     "the invoice's VAT amount × exchange rate is not its HUF VAT amount", I, summaryVatHuf},
    {"INCORRECT_SUMMARY_DATA_INVOICE_NET_AMOUNT_HUF", W, kAllOperations, kNormal,
     "the invoice's net amount × exchange rate is not its HUF net amount", I, summaryNetHuf},
    {"INCORRECT_SUMMARY_DATA_INVOICE_VAT_CONTENT_GROSS_AMOUNT_HUF", W, kAllOperations, kSimplified,
     "a VAT content's gross amount × exchange rate is not its HUF amount", I, contentGrossHuf},
    {"INCORRECT_SUMMARY_DATA_INVOICE_GROSS_AMOUNT_HUF", W, kAllOperations, kNotAggregate,
     "the invoice's gross amount × exchange rate is not its HUF gross amount", I, summaryGrossHuf},
    {"INCORRECT_SUMMARY_DATA_INVOICE_VAT_RATE_NET_AMOUNT_HUF", W, kAllOperations, kNormal,
     "a VAT rate's net amount × exchange rate is not its HUF amount", I, rateNetHuf},
    {"INCORRECT_SUMMARY_DATA_INVOICE_VAT_RATE_VAT_AMOUNT_HUF", W, kAllOperations, kNormal,
     "a VAT rate's VAT amount × exchange rate is not its HUF amount", I, rateVatHuf},
    {"INCORRECT_SUMMARY_DATA_INVOICE_NET_AMOUNT", W, kCreate, kNormalAggregate, "a new invoice's net total is negative", I,
     negativeNet},
    {"INCORRECT_SUMMARY_DATA_INVOICE_GROSS_AMOUNT", W, kCreate, kSimplified,
     "a new simplified invoice's gross total is negative", I, negativeGross},
    {"INCORRECT_PRODUCT_FEE_CALCULATION_PRODUCT_FEE_AMOUNT", W, kAllOperations, kAllCategories,
     "the product fee summary's quantity × rate is not its amount", I, feeAmount},
    {"INCORRECT_PRODUCT_FEE_CALCULATION_AGGREGATE_PRODUCT_CHARGE_SUM", W, kAllOperations, kAllCategories,
     "the product fee amounts do not add up to productChargeSum", I, feeChargeSum},
    {"INCORRECT_PRODUCT_FEE_CALCULATION_PRODUCT_FEE_AMOUNT_SUMMARY", W, kAllOperations, kAllCategories,
     "the lines' product fee amounts by product code are not the summary's", I, feeAmountFromLines},
};

}  // namespace

// The span views the constant table, which lives as long as the program, so callers may keep it
// without copying the rules.
std::span<const Rule> amountRules() { return kRules; }

}  // namespace validation
