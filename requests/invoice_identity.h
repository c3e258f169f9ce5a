#pragma once
// What names a reported invoice for the journal: its number and its
// supplier's tax number, read from the head of the invoice as sent.
#include <string>
#include <string_view>

namespace requests {

struct InvoiceIdentity {
  std::string number;             // invoiceNumber, empty where there is none
  std::string supplierTaxNumber;  // supplierTaxNumber's taxpayerId, empty where there is none
};

// Reads the invoice (InvoiceData of interface 3.0) only as far as its
// supplier's tax number.
InvoiceIdentity invoiceIdentityOf(std::string_view invoice);

}  // namespace requests
