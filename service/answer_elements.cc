/*
 * Answers two questions about an element from its local name alone, by searching fixed tables: may
 * it repeat, and is its text a boolean or a number. The JSON conversion relies on this to choose
 * lists and value types. A name found in no table is taken as a single text element, so a new
 * schema element needs an entry only if it repeats or is typed.
 */
#include "service/answer_elements.h"

#include <algorithm>
#include <iterator>

namespace service {
namespace {

// From invoiceApi.xsd and common.xsd, the answer types of the query
// operations and the error answers.
constexpr std::string_view kRepeating[] = {
    "businessValidationMessages", "invoiceChainElement", "invoiceDigest",  "newCreatedLines",
    "notification",               "processingResult",    "taxpayerAddressItem", "technicalValidationMessages",
    "transaction",
};
constexpr std::string_view kBooleans[] = {
    "completenessIndicator", "compressedContentIndicator", "invoiceCheckResult",
    "modifyWithoutMaster",   "taxpayerValidity",           "technicalAnnulment",
};
// xs:int, xs:nonNegativeInteger and xs:decimal restrictions.
constexpr std::string_view kNumbers[] = {
    "availablePage",  "batchIndex",          "currentPage",         "index",
    "invoiceNetAmount", "invoiceNetAmountHUF", "invoiceVatAmount",    "invoiceVatAmountHUF",
    "itemCount",      "line",                "lineNumberIntervalEnd", "lineNumberIntervalStart",
    "maxLineNumber",  "modificationIndex",
};

// The search is linear, so the tables need not stay sorted; names are compared exactly, case
// included.
bool listed(const auto& names, std::string_view name) {
  return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

}  // namespace

bool elementRepeats(std::string_view localName) { return listed(kRepeating, localName); }

ElementValue elementValue(std::string_view localName) {
  if (listed(kBooleans, localName)) return ElementValue::Boolean;
  if (listed(kNumbers, localName)) return ElementValue::Number;
  return ElementValue::Text;
}

}  // namespace service
