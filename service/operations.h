#pragma once
// The service's operations beyond reporting, one row each: everything in
// which they differ, so that building, sending, reading and showing an
// answer is one code path for all of them.
#include <span>
#include <string_view>

#include "transport/http_poster.h"

namespace service {

// How the request is signed: SHA3-512 of request ID, time and signing
// key; or that followed by a hash of each item, as the submissions are.
enum class SignatureRule { Simple, PerItem };

// How an answer is shown to a person: `key: value` lines for one item, or
// aligned columns, one row per list item.
enum class Shown { Fields, Rows };

struct Operation {
  std::string_view name;         // the operation's own name, as in its path
  std::string_view requestRoot;  // the request's root element
  std::string_view answerRoot;   // the OK answer's root element
  SignatureRule signature;
  transport::Connection connection;  // Fresh for a request that must never meet a closed connection
  // For listings that come in pages: the element holding currentPage,
  // availablePage and the items, and the items' element; empty otherwise.
  std::string_view pagedResult;
  std::string_view listItem;
  Shown shown;
  // The item's elements that a row shows, found at any depth of the item.
  std::span<const std::string_view> columns;
};

// The row of the named operation (queryTaxpayer, queryInvoiceDigest, ...);
// throws std::logic_error for a name that has none.
const Operation& operationNamed(std::string_view name);

// The operation's path under the service's base address.
std::string operationPath(const Operation& operation);

// The namespaces of interface 3.0.
inline constexpr std::string_view kApiNamespace = "http://schemas.nav.gov.hu/OSA/3.0/api";
inline constexpr std::string_view kCommonNamespace = "http://schemas.nav.gov.hu/NTCA/1.0/common";

}  // namespace service
