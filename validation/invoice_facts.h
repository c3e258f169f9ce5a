#pragma once
// What several rules ask of an invoice: its category, its lines, whether
// a line is new, the customer's status.
#include <span>
#include <string>
#include <vector>

#include "validation/invoice_view.h"
#include "validation/rule_table.h"

namespace validation {

inline const xmlNode* detailOf(const InvoiceContext& c) { return elementAt(c.invoice, "invoiceHead/invoiceDetail"); }
inline std::string categoryOf(const InvoiceContext& c) { return textAt(detailOf(c), "invoiceCategory"); }
inline const xmlNode* customerOf(const InvoiceContext& c) { return elementAt(c.invoice, "invoiceHead/customerInfo"); }
inline std::string customerStatusOf(const InvoiceContext& c) { return textAt(customerOf(c), "customerVatStatus"); }
inline std::span<const xmlNode* const> linesOf(const InvoiceContext& c) { return c.lines; }
inline bool isModification(const InvoiceContext& c) { return c.operation != Operation::Create; }
// A line of a modification that adds to the invoice (lineOperation CREATE),
// or any line of a new invoice: the lines whose amounts stand on their own.
inline bool isNewLine(const InvoiceContext& c, const xmlNode* line) {
  return !isModification(c) || textAt(line, "lineModificationReference/lineOperation") != "MODIFY";
}
// The line's VAT rate element, of normal or simplified amounts.
inline const xmlNode* lineVatRateOf(const xmlNode* line) {
  const xmlNode* normal = elementAt(line, "lineAmountsNormal/lineVatRate");
  return normal != nullptr ? normal : elementAt(line, "lineAmountsSimplified/lineVatRate");
}
// The summary's VAT rate elements, of normal and simplified summaries.
inline std::vector<const xmlNode*> summaryVatRatesOf(const InvoiceContext& c) {
  auto rates = elementsAt(c.invoice, "invoiceSummary/summaryNormal/summaryByVatRate/vatRate");
  const auto simplified = elementsAt(c.invoice, "invoiceSummary/summarySimplified/vatRate");
  rates.insert(rates.end(), simplified.begin(), simplified.end());
  return rates;
}
// The date the VAT rates are judged by: delivery, else issue.
inline std::string deliveryDateOf(const InvoiceContext& c) {
  const std::string delivery = textAt(detailOf(c), "invoiceDeliveryDate");
  return delivery.empty() ? textAt(c.root, "invoiceIssueDate") : delivery;
}

}  // namespace validation
