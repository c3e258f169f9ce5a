/*
 * Maps an error code of the service to a short text on what the user should check. A table is
 * searched for the exact code first, then a general text covers the remaining query parameter
 * codes, and an unknown code gets an empty view. The texts are string literals, so a returned view
 * stays valid for the whole run.
 */
#include "requests/service_error_hints.h"

namespace requests {
namespace {

struct Hint {
  std::string_view code;
  std::string_view check;
};

// Shared by the version and hash algorithm codes, whose values all come from the interface setting
// or the templates.
constexpr std::string_view kTemplates =
    "INTERFACE=3.0 in config.ini, and the 3.0 templates unedited (cryptoType SHA-512 on passwordHash, SHA3-512 on "
    "requestSignature)";
// Shared by SCHEMA_VIOLATION and INVALID_REQUEST.
constexpr std::string_view kValues =
    "config.ini's LOGIN (6 to 15 letters and digits), TAXNUMBER (8 digits) and SWID (18 characters of 0-9, A-Z and "
    "-), and the templates (a request body over 10 MB gets INVALID_REQUEST too)";

// Each code appears once, so the order of the entries doesn't affect the result.
constexpr Hint kHints[] = {
    {"INVALID_SECURITY_USER",
     "LOGIN, PASSWORD and TAXNUMBER in config.ini belong to one active technical user of the environment that URL "
     "names (test and production users differ)"},
    {"INVALID_PREDECESSOR_TAX_NUMBER",
     "PREDECESSOR_TAXNUMBER in config.ini names a taxpayer whose legal successor is TAXNUMBER's; leave it empty to "
     "act for TAXNUMBER itself"},
    {"INVALID_REQUEST_SIGNATURE", "XML_WriteKey in config.ini is the technical user's current signing key, copied whole"},
    {"INVALID_TIMESTAMP", "this machine's clock: the request's UTC time must lie within a day of the service's"},
    {"INVALID_EXCHANGE_TOKEN",
     "XML_ChangeKey in config.ini is the technical user's exchange key; the submission must follow the token "
     "within its 5 minutes"},
    {"SCHEMA_VIOLATION", kValues},
    {"INVALID_REQUEST", kValues},
    {"INVALID_REQUEST_VERSION", kTemplates},
    {"INVALID_HEADER_VERSION", kTemplates},
    {"INVALID_PASSWORD_HASH_CRYPTO", kTemplates},
    {"INVALID_REQUEST_SIGNATURE_HASH_CRYPTO", kTemplates},
    {"REQUEST_ID_NOT_UNIQUE", "whether a request was sent twice, by hand or by another program with the same LOGIN"},
    {"BAD_QUERY_PARAM_RANGE_EXCEEDED", "the range: the service takes at most 35 days at a time"},
    {"BAD_QUERY_PARAM_SUPPLIER_NOT_EXPECTED", "--supplier and --tax-number: the supplier is named for --inbound only"},
    {"BAD_QUERY_PARAM_SUPPLIER_EXPECTED",
     "--supplier TAXNUMBER: several suppliers issued an invoice of this number to you"},
};

// Any other refused query parameter.
constexpr std::string_view kQueryParameters = "the options against invoice-service SUBCOMMAND --help";

}  // namespace

std::string_view serviceErrorHint(std::string_view errorCode) {
  for (const Hint& hint : kHints) {
    // Compares the whole code: a prefix match would let INVALID_REQUEST also catch
    // INVALID_REQUEST_VERSION and INVALID_REQUEST_SIGNATURE.
    if (hint.code == errorCode) return hint.check;
  }
  // Has to follow the table, or this prefix would hide the more precise hints:
  // BAD_QUERY_PARAM_RANGE_EXCEEDED gets the 35-day text above, and only codes without an entry get
  // here.
  if (errorCode.starts_with("BAD_QUERY_PARAM_")) return kQueryParameters;
  return {};
}

}  // namespace requests
