#include "requests/token_exchange.h"

#include <algorithm>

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

// The service's tokens are printable ASCII, and its schema takes 1 to 50
// characters that are not all blanks: anything else came out of
// decrypting with another key (whose padding happened to look right).
bool plausibleToken(const std::string& token) {
  constexpr std::size_t kLongestToken = 50;
  if (token.empty() || token.size() > kLongestToken) return false;
  const bool printable = std::all_of(token.begin(), token.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
  return printable && token.find_first_not_of(' ') != std::string::npos;
}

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
  if (!plausibleToken(token)) {
    // A submission with it cannot succeed; the answer so far is kept.
    state.stopReason = kKeyLikelyWrong;
    return;
  }
  state.exchangeToken = token;
}

}  // namespace requests
