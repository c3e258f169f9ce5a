#pragma once
#include <string>
#include <string_view>

namespace codec {

// The request signature: SHA-512 over request ID, signature time, signing
// key and invoice checksum (empty but for the invoice submission), joined
// without separator.
std::string computeRequestSignature(std::string_view requestId, std::string_view signatureTime,
                                    std::string_view signingKey, std::string_view invoiceChecksum);

}  // namespace codec
