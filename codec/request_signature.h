#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace codec {

// The request signature of interface 1.1: SHA-512 over request ID,
// signature time, signing key and invoice checksum (empty but for the
// invoice submission), joined without separator.
std::string computeRequestSignature(std::string_view requestId, std::string_view signatureTime,
                                    std::string_view signingKey, std::string_view invoiceChecksum);

// One invoice operation of a submission, as the request carries it.
struct SignedOperation {
  std::string_view operation;                 // CREATE, MODIFY, STORNO
  std::vector<std::string_view> invoiceData;  // the Base64 text exactly as sent, in pieces
  std::string_view dataHash = {};             // or, when not empty, the hash of operation and text, made already
};

// The request signature of interface 3.0: SHA3-512 over request ID,
// signature time and signing key, followed, for a submission, by the
// SHA3-512 hex of each operation's code and data joined, in index order;
// upper-case hex throughout.
std::string computeRequestSignatureV3(std::string_view requestId, std::string_view signatureTime,
                                      std::string_view signingKey, const std::vector<SignedOperation>& operations);

}  // namespace codec
