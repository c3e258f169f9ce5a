#pragma once
// The technical annulment of a reported invoice: the InvoiceAnnulment
// document (namespace http://schemas.nav.gov.hu/OSA/3.0/annul) that one
// ANNUL operation of manageAnnulment carries, and the checks of its values
// made before anything is sent.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "requests/request_clock.h"

namespace requests {

// The service's annulment codes, as it spells them.
inline constexpr const char* kAnnulmentCodes[] = {"ERRATIC_DATA", "ERRATIC_INVOICE_NUMBER", "ERRATIC_INVOICE_ISSUE_DATE",
                                                  "ERRATIC_ELECTRONIC_HASH_VALUE"};

// The service takes at most this many annulments in one request.
inline constexpr std::size_t kMaxAnnulments = 100;

// Why the value cannot be sent, in words for one line; nothing when it can.
// A reference is the invoice number exactly as reported: leading or
// trailing blanks would name another invoice (the service answers
// INVALID_ANNULMENT_REFERENCE only after the request was taken), and it is
// 1 to 50 characters on one line. A reason is 1 to 1024 characters, not
// all blank, on one line. A code is one of kAnnulmentCodes.
std::optional<std::string> annulmentReferenceFault(std::string_view reference);
std::optional<std::string> annulmentReasonFault(std::string_view reason);
std::optional<std::string> annulmentCodeFault(std::string_view code);

// The document, UTF-8 with its declaration, the values XML-escaped; the
// timestamp is the UTC instant with milliseconds.
std::string annulmentDocument(std::string_view reference, const Instant& utc, std::string_view code,
                              std::string_view reason);

// The annulmentOperations element of a request: index 1..n in the order
// given, each an ANNUL of the Base64 text of its document.
std::string annulmentOperationsElement(const std::vector<std::string>& documentsBase64);

}  // namespace requests
