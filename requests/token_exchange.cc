#include "requests/token_exchange.h"

#include "codec/control_characters.h"
#include "codec/exchange_token_decoder.h"
#include "requests/request_clock.h"
#include "requests/request_template.h"
#include "requests/service_interface.h"
#include "transport/extract_between.h"

namespace requests {

void TokenExchange(RunState& state, const Poster& post, std::ostream& console) {
  const std::string request = loadXmlText(templatePath(state.serviceInterface, transport::Endpoint::TokenExchange));
  const Instant now = utcNow();
  state.requestId = newRequestId(state.serviceInterface);
  state.timestamp = timestampText(now);
  state.requestSignature = requestSignature(state, now);

  state.tokenExchangeResponse = callService(state, post, transport::Endpoint::TokenExchange,
                                            fillCommonPlaceholders(request, state));
  const std::string encodedToken = transport::ExtractBetween(
      state.tokenExchangeResponse, "<encodedExchangeToken>", "</encodedExchangeToken>");
  if (encodedToken.empty()) return;
  // The line goes out before decryption, which may end the run.
  console << codec::controlsAsSpaces(encodedToken) << '\n' << std::flush;
  state.exchangeToken = codec::decryptExchangeToken(encodedToken, state.exchangeKey);
}

}  // namespace requests
