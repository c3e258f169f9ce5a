#include "requests/token_exchange.h"

#include "codec/control_characters.h"
#include "codec/exchange_token_decoder.h"
#include "requests/request_clock.h"
#include "requests/request_template.h"
#include "requests/service_interface.h"

namespace requests {
namespace {

constexpr const char* kKeyLikelyWrong =
    "the exchange token in the service's answer does not decrypt with config.ini [HEAD] XML_ChangeKey, which is "
    "likely wrong; the answer is in Output.ini, and the invoice was not sent";

}  // namespace

void TokenExchange(RunState& state, const Poster& post, std::ostream& console) {
  const std::string request = loadXmlText(templatePath(state.serviceInterface, transport::Endpoint::TokenExchange));
  const Instant now = utcNow();
  state.requestId = newRequestId(state.serviceInterface);
  state.timestamp = timestampText(now);
  state.requestSignature = requestSignature(state, now);

  state.tokenExchangeResponse = callService(state, post, transport::Endpoint::TokenExchange,
                                            fillCommonPlaceholders(request, state));
  const std::string encodedToken =
      answerField(state.serviceInterface, state.tokenExchangeResponse, AnswerField::EncodedExchangeToken);
  if (encodedToken.empty()) return;
  // The line goes out before decryption, which may stop the run.
  console << codec::controlsAsSpaces(encodedToken) << '\n' << std::flush;
  std::string token;
  try {
    token = codec::decryptExchangeToken(encodedToken, state.exchangeKey);
  } catch (const std::exception&) {
    // No ciphertext, or padding that a wrong key gives: the token stays empty.
  }
  if (!codec::plausibleExchangeToken(token)) {
    // A submission with it cannot succeed; the answer so far is kept.
    state.stopReason = kKeyLikelyWrong;
    return;
  }
  state.exchangeToken = token;
}

}  // namespace requests
