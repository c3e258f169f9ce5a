#include "service/exchange_token.h"

#include <stdexcept>

#include "codec/control_characters.h"
#include "codec/exchange_token_decoder.h"
#include "requests/xml_elements.h"
#include "service/service_request.h"
#include "state/run_refusal.h"

namespace service {

std::optional<std::string> takeExchangeToken(Session& session) {
  const Operation& operation = operationNamed("tokenExchange");
  const ServiceAnswer answer = ask(session, operation, newSessionRequest(session, operation));
  if (!answer.ok) return std::nullopt;
  // One in the API namespace, or no telling which token the service meant.
  const std::optional<std::string> encoded = requests::soleValue(answer.root(), kApiNamespace, "encodedExchangeToken");
  if (!encoded || encoded->empty()) {
    throw std::runtime_error("tokenExchange: an OK answer without exactly one encodedExchangeToken");
  }
  std::string token;
  try {
    token = codec::decryptExchangeToken(*encoded, configOf(session).exchangeKey);
  } catch (const std::exception&) {
    // No ciphertext, or nothing but zero bytes in it.
  }
  if (!codec::plausibleExchangeToken(token)) {
    throw RunRefusal("the exchange token does not decrypt with config.ini [HEAD] XML_ChangeKey, which is likely wrong");
  }
  return token;
}

}  // namespace service
