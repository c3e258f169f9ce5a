#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

#include "aes_ecb.h"
#include "codec/base64.h"
#include "codec/invoice_checksum.h"
#include "codec/request_signature.h"
#include "fake_service.h"
#include "requests/manage_invoice.h"
#include "requests/query_invoice_status.h"
#include "requests/request_template.h"
#include "requests/token_exchange.h"
#include "scratch_dir.h"
#include "transport/extract_between.h"

namespace {

using transport::Endpoint;

std::string field(const std::string& request, const std::string& name) {
  return transport::ExtractBetween(request, "<" + name + ">", "</" + name + ">");
}

// The signature the service expects of a request: over its request ID, the
// digits of its timestamp and the signing key (and invoice checksum).
std::string expectedSignature(const std::string& request, const std::string& key, const std::string& checksum) {
  std::string digits;
  for (const char c : field(request, "timestamp")) if (c >= '0' && c <= '9') digits += c;
  return codec::computeRequestSignature(field(request, "requestId"), digits.substr(0, 14), key, checksum);
}

std::string encryptedToken(const std::string& plain, const std::string& key) {
  std::string padded = plain;
  padded.append(16 - plain.size() % 16, static_cast<char>(16 - plain.size() % 16));
  const std::string out = aes128Ecb(key, padded, AesDirection::Encrypt);
  return codec::encodeBase64(out);
}

class Operations : public ::testing::Test {
 protected:
  Operations() { dir.installTemplates(); }
  ScratchDir dir;
  RunState state = configuredState();
  FakeService service;
  std::ostringstream console;
};

TEST_F(Operations, TokenExchangePrintsAndDecryptsTheToken) {
  const std::string token = encryptedToken("exchange-token-1", state.exchangeKey);
  const std::string answer =
      "<TokenExchangeResponse><encodedExchangeToken>" + token + "</encodedExchangeToken></TokenExchangeResponse>";
  service.answers = {answer};
  requests::TokenExchange(state, service.poster(), console);

  ASSERT_EQ(service.sent.size(), 1u);
  const std::string& request = service.sent[0].request;
  EXPECT_EQ(service.sent[0].endpoint, Endpoint::TokenExchange);
  EXPECT_EQ(request.find('%'), std::string::npos) << request;
  EXPECT_TRUE(request.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
  EXPECT_EQ(field(request, "requestId"), state.requestId);
  EXPECT_EQ(field(request, "timestamp"), state.timestamp);
  EXPECT_EQ(field(request, "requestSignature"), expectedSignature(request, state.signingKey, ""));
  EXPECT_EQ(field(request, "passwordHash"), state.passwordHash);
  EXPECT_EQ(console.str(), token + "\n");
  EXPECT_EQ(state.exchangeToken, "exchange-token-1");
  EXPECT_EQ(state.tokenExchangeResponse, answer);
}

TEST_F(Operations, EveryRequestCarriesEachValueInItsOwnPlace) {
  state.transactionId = "TX1";
  service.answers = {"", "", ""};
  requests::TokenExchange(state, service.poster(), console);
  requests::ManageInvoice(state, service.poster(), requests::kInvoicePath);
  requests::QueryInvoiceStatus(state, service.poster());
  ASSERT_EQ(service.sent.size(), 3u);
  for (const auto& sent : service.sent) {
    for (const auto& [element, value] : configuredFields(state)) EXPECT_EQ(field(sent.request, element), value) << element;
  }
}

TEST_F(Operations, TokenLineIsOneLine) {
  const std::string token = encryptedToken("exchange-token-1", state.exchangeKey);
  service.answers = {"<encodedExchangeToken>" + token.substr(0, 8) + "\r\n" + token.substr(8) +
                     "</encodedExchangeToken>"};
  requests::TokenExchange(state, service.poster(), console);
  EXPECT_EQ(console.str(), token.substr(0, 8) + "  " + token.substr(8) + "\n");
  EXPECT_EQ(state.exchangeToken, "exchange-token-1");
}

TEST_F(Operations, TokenExchangeWithoutTokenPrintsNothing) {
  for (const std::string& answer : {std::string("<encodedExchangeToken></encodedExchangeToken>"), std::string(""),
                                   std::string("<funcCode>ERROR</funcCode>")}) {
    RunState fresh = configuredState();
    service.answers = {answer};
    requests::TokenExchange(fresh, service.poster(), console);
    EXPECT_EQ(fresh.tokenExchangeResponse, answer);
    EXPECT_EQ(fresh.exchangeToken, "");
    EXPECT_EQ(console.str(), "");
    EXPECT_EQ(fresh.requestId.size(), 16u);
  }
}

TEST_F(Operations, TokenLineComesOutBeforeADecryptionFailure) {
  service.answers = {"<encodedExchangeToken>====</encodedExchangeToken>"};
  EXPECT_THROW(requests::TokenExchange(state, service.poster(), console), std::runtime_error);
  EXPECT_EQ(console.str(), "====\n");
  EXPECT_EQ(state.exchangeToken, "");
}

TEST_F(Operations, AnswerIsDecodedAsUtf8) {
  service.answers = {"<a>\xC3\xA9\xFF</a>"};
  requests::TokenExchange(state, service.poster(), console);
  EXPECT_EQ(state.tokenExchangeResponse, "<a>\xC3\xA9\xEF\xBF\xBD</a>");
}

TEST_F(Operations, ManageInvoiceSendsTheSerialisedInvoiceSigned) {
  writeFile("templates/1.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Invoice>\n  <x>\xC3\xA9</x>\n</Invoice>\n");
  state.exchangeToken = "tok&en";
  service.answers = {"<ManageInvoiceResponse><transactionId>TX123</transactionId></ManageInvoiceResponse>"};
  requests::ManageInvoice(state, service.poster(), requests::kInvoicePath);

  ASSERT_EQ(service.sent.size(), 1u);
  const std::string& request = service.sent[0].request;
  const std::string invoice = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Invoice><x>\xC3\xA9</x></Invoice>\r\n";
  EXPECT_EQ(service.sent[0].endpoint, Endpoint::ManageInvoice);
  EXPECT_EQ(codec::decodeBase64(field(request, "invoice")), invoice);
  EXPECT_EQ(state.invoiceBase64, codec::encodeBase64(invoice));
  EXPECT_EQ(field(request, "exchangeToken"), "tok&amp;en");
  EXPECT_EQ(field(request, "requestSignature"),
            expectedSignature(request, state.signingKey, codec::computeInvoiceChecksum(state.invoiceBase64)));
  EXPECT_EQ(request.find('%'), std::string::npos);
  EXPECT_EQ(state.transactionId, "TX123");
}

TEST_F(Operations, ManageInvoiceWithoutAnswerHasNoTransaction) {
  state.transactionId = "earlier";
  state.tokenExchangeResponse = "<transactionId>STALE</transactionId>";
  service.answers = {""};
  requests::ManageInvoice(state, service.poster(), requests::kInvoicePath);
  EXPECT_EQ(state.manageInvoiceResponse, "");
  EXPECT_EQ(state.transactionId, "");
}

TEST_F(Operations, ManageInvoiceFailsOnAMalformedInvoiceBeforeSending) {
  writeFile("templates/1.xml", "<Invoice>");
  EXPECT_THROW(requests::ManageInvoice(state, service.poster(), requests::kInvoicePath), std::runtime_error);
  EXPECT_TRUE(service.sent.empty());
  EXPECT_EQ(state.requestId.size(), 16u);
  EXPECT_EQ(state.requestSignature, "");
}

TEST_F(Operations, QueryInvoiceStatusAsksForTheTransaction) {
  state.transactionId = "ABC";
  service.answers = {"<QueryInvoiceStatusResponse/>"};
  requests::QueryInvoiceStatus(state, service.poster());
  ASSERT_EQ(service.sent.size(), 1u);
  const std::string& request = service.sent[0].request;
  EXPECT_EQ(service.sent[0].endpoint, Endpoint::QueryInvoiceStatus);
  EXPECT_EQ(field(request, "transactionId"), "ABC");
  EXPECT_EQ(field(request, "returnOriginalRequest"), "false");
  EXPECT_EQ(field(request, "requestSignature"), expectedSignature(request, state.signingKey, ""));
  EXPECT_EQ(state.queryStatusResponse, "<QueryInvoiceStatusResponse/>");
}

}  // namespace
