/*
 * Holds the fixed table of the service's operations and finds a row in it by name. Callers get a
 * reference to the row through operationNamed and take from it the element names, the signature
 * rule, the connection rule and the way of showing the answer; operationPath builds the request's
 * path from the same row. The table is constant and lives as long as the program, so a reference
 * to a row may be kept.
 */
#include "service/operations.h"

#include <stdexcept>
#include <string>

namespace service {
namespace {

using transport::Connection;

// The `columns` spans in kOperations point into this array and the two below without copying them,
// so the arrays must stand before the table and have static lifetime.
constexpr std::string_view kTransactionColumns[] = {"insDate",       "transactionId", "requestStatus",
                                                    "source",        "itemCount",     "technicalAnnulment",
                                                    "insCusUser",    "originalRequestVersion"};
constexpr std::string_view kDigestColumns[] = {"invoiceNumber",     "batchIndex",        "invoiceOperation",
                                               "invoiceCategory",   "invoiceIssueDate",  "supplierTaxNumber",
                                               "supplierName",      "customerTaxNumber", "customerName",
                                               "currency",          "invoiceNetAmount",  "invoiceVatAmount",
                                               "transactionId",     "index",             "insDate"};
constexpr std::string_view kChainColumns[] = {"invoiceNumber",     "batchIndex", "invoiceOperation",
                                              "supplierTaxNumber", "customerTaxNumber", "insDate",
                                              "originalRequestVersion", "originalInvoiceNumber", "modificationIndex"};

// The fields are positional, in the order of Operation's declaration. The rows with Shown::Rows
// also name a paged result, its item element and their columns: for queryTransactionList,
// listAllPages looks for `transaction` elements inside `transactionListResult`. The others leave
// all three empty. PerItem and Fresh go together, on the two manage operations only; tokenExchange
// is signed and connected like a query.
constexpr Operation kOperations[] = {
    {"queryTaxpayer", "QueryTaxpayerRequest", "QueryTaxpayerResponse", SignatureRule::Simple, Connection::Reuse, "", "",
     Shown::Fields, {}},
    {"queryTransactionStatus", "QueryTransactionStatusRequest", "QueryTransactionStatusResponse", SignatureRule::Simple,
     Connection::Reuse, "", "", Shown::Fields, {}},
    {"queryTransactionList", "QueryTransactionListRequest", "QueryTransactionListResponse", SignatureRule::Simple,
     Connection::Reuse, "transactionListResult", "transaction", Shown::Rows, kTransactionColumns},
    {"queryInvoiceDigest", "QueryInvoiceDigestRequest", "QueryInvoiceDigestResponse", SignatureRule::Simple,
     Connection::Reuse, "invoiceDigestResult", "invoiceDigest", Shown::Rows, kDigestColumns},
    {"queryInvoiceData", "QueryInvoiceDataRequest", "QueryInvoiceDataResponse", SignatureRule::Simple,
     Connection::Reuse, "", "", Shown::Fields, {}},
    {"queryInvoiceCheck", "QueryInvoiceCheckRequest", "QueryInvoiceCheckResponse", SignatureRule::Simple,
     Connection::Reuse, "", "", Shown::Fields, {}},
    {"queryInvoiceChainDigest", "QueryInvoiceChainDigestRequest", "QueryInvoiceChainDigestResponse",
     SignatureRule::Simple, Connection::Reuse, "invoiceChainDigestResult", "invoiceChainElement", Shown::Rows,
     kChainColumns},
    // The submissions: a fresh connection each, so that no kept-alive
    // connection that the service has closed can leave one unsent.
    {"tokenExchange", "TokenExchangeRequest", "TokenExchangeResponse", SignatureRule::Simple, Connection::Reuse, "", "",
     Shown::Fields, {}},
    {"manageInvoice", "ManageInvoiceRequest", "ManageInvoiceResponse", SignatureRule::PerItem, Connection::Fresh, "",
     "", Shown::Fields, {}},
    {"manageAnnulment", "ManageAnnulmentRequest", "ManageAnnulmentResponse", SignatureRule::PerItem, Connection::Fresh,
     "", "", Shown::Fields, {}},
};

}  // namespace

// Compares the whole name, case included, row by row; the table is short enough for that.
const Operation& operationNamed(std::string_view name) {
  for (const Operation& operation : kOperations) {
    if (operation.name == name) return operation;
  }
  // Thrown for a name that the program itself got wrong, hence a logic_error and not a UsageError.
  throw std::logic_error("no operation " + std::string(name));
}

std::string operationPath(const Operation& operation) {
  // For queryTaxpayer this gives /invoiceService/v3/queryTaxpayer.
  return "/invoiceService/v3/" + std::string(operation.name);
}

}  // namespace service
