#include "codec/request_signature.h"

#include "codec/sha512_hex.h"

namespace codec {

std::string computeRequestSignature(std::string_view requestId, std::string_view signatureTime,
                                    std::string_view signingKey, std::string_view invoiceChecksum) {
  std::string input;
  input.reserve(requestId.size() + signatureTime.size() + signingKey.size() + invoiceChecksum.size());
  input.append(requestId).append(signatureTime).append(signingKey).append(invoiceChecksum);
  return sha512UpperHex(input);
}

}  // namespace codec
