/*
 * Builds the text to be signed by joining its parts in a fixed order and returns its upper-case
 * hex digest. Nothing separates the parts, so a changed order or an added character gives another
 * signature. The V3 form adds one hash for each operation before the outer digest.
 */
#include "codec/request_signature.h"

#include "codec/digest_hex.h"

namespace codec {

std::string computeRequestSignature(std::string_view requestId, std::string_view signatureTime,
                                    std::string_view signingKey, std::string_view invoiceChecksum) {
  std::string input;
  input.reserve(requestId.size() + signatureTime.size() + signingKey.size() + invoiceChecksum.size());
  input.append(requestId).append(signatureTime).append(signingKey).append(invoiceChecksum);
  return sha512UpperHex(input);
}

std::string computeRequestSignatureV3(std::string_view requestId, std::string_view signatureTime,
                                      std::string_view signingKey, const std::vector<SignedOperation>& operations) {
  std::string input;
  // A SHA3-512 digest is 64 bytes, so each operation adds 128 hex digits; two operations reserve
  // 256.
  input.reserve(requestId.size() + signatureTime.size() + signingKey.size() + 128 * operations.size());
  input.append(requestId).append(signatureTime).append(signingKey);
  for (const SignedOperation& op : operations) {
    // A ready hash goes in unchecked, so it must have the form sha3_512UpperHex gives, upper case
    // included.
    if (!op.dataHash.empty()) {
      input.append(op.dataHash);
      continue;
    }
    // The invoice's text is digested where it lies, not copied.
    std::vector<std::string_view> pieces{op.operation};
    // The operation code has to come before the data, since the digest runs over both in this
    // order.
    pieces.insert(pieces.end(), op.invoiceData.begin(), op.invoiceData.end());
    input.append(sha3_512UpperHex(pieces));
  }
  return sha3_512UpperHex(input);
}

}  // namespace codec
