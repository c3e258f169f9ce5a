#pragma once
// An invoice file checked as the service would check it, offline: that it
// is well-formed XML, that it meets invoiceData.xsd of interface 3.0, then
// every rule of the table that applies to its operation and category.
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "validation/finding.h"
#include "validation/rule_table.h"
#include "validation/validation_settings.h"

namespace validation {

struct ValidationRequest {
  Operation operation = Operation::Create;
  const ValidationSettings* settings = nullptr;  // the defaults when null
  std::string today;                             // YYYY-MM-DD; the date rules of the clock skip when empty
  std::string configTaxNumber;                   // SUPPLIER_TAX_NUMBER_MISMATCH skips when empty
  bool rules = true;                             // false: well-formedness and schema only
  std::optional<bool> electronicHashSent;        // where a request is made: whether it carries the hash
};

// Every finding, in the file's order of checks: a file that is not
// well-formed gives that one finding; one that breaks the schema gives its
// violations and no rule is run over it.
std::vector<Finding> validateInvoice(std::string_view text, const ValidationRequest& request);

// A calendar day as the date rules take it (YYYY-MM-DD).
std::string dateText(const std::tm& day);

// Whether any finding is an ERROR.
bool hasError(const std::vector<Finding>& findings);

}  // namespace validation
