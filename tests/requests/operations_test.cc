#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <random>
#include <sstream>
#include <stdexcept>

#include "aes_ecb.h"
#include "fake_service.h"
#include "request_reader.h"
#include "requests/manage_invoice.h"
#include "requests/query_invoice_status.h"
#include "requests/request_template.h"
#include "requests/service_interface.h"
#include "requests/token_exchange.h"
#include "scratch_dir.h"
#include "state/run_refusal.h"
#include "zlib_gunzip.h"

namespace {

using transport::Endpoint;

constexpr const char* kApi30 = "http://schemas.nav.gov.hu/OSA/3.0/api";
constexpr const char* kCommon = "http://schemas.nav.gov.hu/NTCA/1.0/common";

std::string encryptedToken(const std::string& plain, const std::string& key) {
  std::string padded = plain;
  // PKCS#7 padding: as many bytes as are missing to a multiple of 16, each holding that number. A
  // plain text that fills its block gets a whole further one, so the 16 characters of
  // "exchange-token-1" become 32 bytes.
  padded.append(16 - plain.size() % 16, static_cast<char>(16 - plain.size() % 16));
  return base64Of(aes128Ecb(key, padded, AesDirection::Encrypt));
}

// The same answer in the two forms the service writes: API elements
// unprefixed and common ones under ns2, or the other way round.
std::string answer30(const std::string& root, const std::string& body, bool apiPrefixed) {
  const std::string a = apiPrefixed ? "ns2:" : "";
  const std::string c = apiPrefixed ? "" : "ns2:";
  const std::string namespaces = apiPrefixed ? std::string(" xmlns=\"") + kCommon + "\" xmlns:ns2=\"" + kApi30 + "\""
                                             : std::string(" xmlns=\"") + kApi30 + "\" xmlns:ns2=\"" + kCommon + "\"";
  std::string text = body;
  // In the body "<%" and "</%" mark where the API prefix belongs. The search can start from the
  // beginning each time because a replacement has no percent sign, and "</%" does not contain
  // "<%", so the two loops do not disturb each other.
  for (std::size_t at = text.find("<%"); at != std::string::npos; at = text.find("<%")) text.replace(at, 2, "<" + a);
  for (std::size_t at = text.find("</%"); at != std::string::npos; at = text.find("</%")) text.replace(at, 3, "</" + a);
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><" + a + root + namespaces + "><" + c + "result><" + c +
         "funcCode>OK</" + c + "funcCode></" + c + "result>" + text + "</" + a + root + ">";
}

// The 1.1 signature the service expects of a request.
std::string expectedSignature11(const std::string& request, const std::string& key, const std::string& checksum) {
  // The checksum is empty for requests without an invoice; a submission passes the CRC-32 of its
  // Base64 text.
  return sha512Of(elementText(request, "requestId") + signatureTimeOf(elementText(request, "timestamp")) + key +
                  checksum);
}

// The 3.0 signature of a request with one invoice operation (or none).
std::string expectedSignature30(const std::string& request, const std::string& key) {
  std::string partial;
  // A token exchange or a status query has no such element, so its signature ends with the key.
  // Where there is one, CREATE is taken for granted, so a request with other or several operations
  // needs its own reckoning.
  const std::string operation = elementText(request, "invoiceOperation");
  if (!operation.empty()) {
    // The first invoiceOperation element is the list item; its code is the
    // element of the same name inside it.
    partial = sha3Of("CREATE" + elementText(request, "invoiceData"));
  }
  return sha3Of(elementText(request, "requestId") + signatureTimeOf(elementText(request, "timestamp")) + key + partial);
}

class Operations : public ::testing::Test {
 protected:
  Operations() { dir.installTemplates(); }

  void speak30() {
    // The 1.1 templates go first, so that none of them is left among those of 3.0. The interface
    // is set before applyInterface, which gets nothing but the state to work from.
    std::filesystem::remove_all("templates");
    dir.installTemplates("templates-3.0");
    state.serviceInterface = ServiceInterface::V3_0;
    requests::applyInterface(state);
  }

  // Members are made in this order, so the scratch directory is there before the state is
  // configured, and it is taken down last.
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
  // A percent sign left over would be a placeholder of the template that nothing filled.
  EXPECT_EQ(request.find('%'), std::string::npos) << request;
  EXPECT_TRUE(request.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
  EXPECT_LE(std::abs(secondsFromNow(elementText(request, "timestamp"))), 5) << elementText(request, "timestamp");
  EXPECT_EQ(elementText(request, "requestSignature"), expectedSignature11(request, "sign-key-0123", ""));
  // The token is printed as it came, still encrypted; only the state gets the decrypted one.
  EXPECT_EQ(console.str(), token + "\n");
  EXPECT_EQ(state.exchangeToken, "exchange-token-1");
  EXPECT_EQ(state.tokenExchangeResponse, answer);
}

TEST_F(Operations, EveryRequestCarriesEachValueInItsOwnPlace) {
  // 1.1 has to come first, as speak30() is not undone within a test.
  for (const bool v30 : {false, true}) {
    if (v30) speak30();
    service.sent.clear();
    state.transactionId = "TX1";
    // Empty answers will do, since only the requests are looked at.
    service.answers = {"", "", ""};
    requests::TokenExchange(state, service.poster(), console);
    requests::ManageInvoice(state, service.poster(), requests::kInvoicePath);
    requests::QueryInvoiceStatus(state, service.poster());
    ASSERT_EQ(service.sent.size(), 3u);
    for (const auto& sent : service.sent) {
      for (const auto& [element, value] : configuredFields(state.serviceInterface)) {
        EXPECT_EQ(elementText(sent.request, element), value) << element << (v30 ? " (3.0)" : " (1.1)");
      }
    }
  }
}

TEST_F(Operations, TokenLineIsOneLine) {
  const std::string token = encryptedToken("exchange-token-1", state.exchangeKey);
  // The line break inside the token must not split the printed line: CR and LF each become a
  // blank, hence two blanks in the expected text. Decryption still has to see one unbroken token.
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
    // No token is not a reason to stop at this point, unlike a token that fails to decrypt.
    EXPECT_EQ(fresh.stopReason, "");
    EXPECT_EQ(console.str(), "");
    EXPECT_EQ(fresh.requestId.size(), 16u);
  }
}

// A token that does not decrypt to text under the configured key: its line
// is printed, the answer kept, and the run told to stop.
TEST_F(Operations, UndecryptableTokenStopsTheRun) {
  struct Case { const char* name; std::string token; } cases[] = {
      {"no ciphertext", "===="},
      {"another key", encryptedToken("exchange-token-1", "fedcba9876543210")},
  };
  for (const auto& c : cases) {
    RunState fresh = configuredState();
    console.str("");
    service.answers = {"<encodedExchangeToken>" + c.token + "</encodedExchangeToken>"};
    requests::TokenExchange(fresh, service.poster(), console);
    // The line is printed although decryption fails, so printing may not wait for its success.
    EXPECT_EQ(console.str(), c.token + "\n") << c.name;
    EXPECT_EQ(fresh.exchangeToken, "") << c.name;
    EXPECT_NE(fresh.stopReason.find("XML_ChangeKey"), std::string::npos) << c.name;
    EXPECT_FALSE(fresh.tokenExchangeResponse.empty()) << c.name;
  }
}

// A wrong exchange key never yields a token that is sent: 1,000 random
// keys of letters, digits and Hungarian accented letters (a fixed seed, so
// that every run tries the same ones), and the key seen to get through
// before the padding was checked whole.
TEST_F(Operations, NoWrongKeyOfAThousandGetsThrough) {
  const std::string token = encryptedToken("SBX-0123456789abcdef01234567", state.exchangeKey);
  const std::vector<std::string> alphabet = {"a", "b", "k", "z", "Q", "7", "0", "-", "\xC3\x81", "\xC3\xA9",
                                             "\xC5\x91", "\xC5\xB1", "\xC3\xB6", "\xC3\xBC", "\xC3\x8D", " "};
  // The generator's sequence is laid down by the C++ standard, while the results of its
  // distributions are not; taking the remainder directly gives the same keys with every library.
  std::mt19937 random(20261215);
  std::vector<std::string> keys = {"\xC3\x81rv\xC3\xADzt\xC5\xB1r\xC5\x91T\xC3\xBCk\xC3\xB6rf\xC3\xBA"};
  while (keys.size() < 1000) {
    std::string key;
    // Sixteen characters, but an accented one takes two bytes, so the keys run from 16 to 32 bytes
    // and are often longer than the cipher's 16.
    for (int i = 0; i < 16; ++i) key += alphabet[random() % alphabet.size()];
    if (key != state.exchangeKey) keys.push_back(key);
  }
  int through = 0;
  for (const std::string& key : keys) {
    RunState fresh = configuredState();
    fresh.exchangeKey = key;
    service.answers = {"<encodedExchangeToken>" + token + "</encodedExchangeToken>"};
    requests::TokenExchange(fresh, service.poster(), console);
    // A key counts as through if it leaves a token or if the run is not told to stop. A final byte
    // of 1 is valid padding and turns up by chance in about 1 of 256 wrong decryptions, some four
    // in a thousand, so a look at the padding alone could hardly keep the count at zero.
    if (!fresh.exchangeToken.empty() || fresh.stopReason.find("XML_ChangeKey") == std::string::npos) {
      ADD_FAILURE() << "key " << key << " gave " << fresh.exchangeToken;
      ++through;
    }
  }
  EXPECT_EQ(through, 0);
}

// In 3.0 a value is one element of the API namespace holding text: two of
// them, one of the right name in another namespace, or one with elements
// inside, give none.
TEST_F(Operations, AmbiguousOrForeign30AnswerFieldsGiveNothing) {
  const std::string token = encryptedToken("exchange-token-1", state.exchangeKey);
  const std::string tokenElement = "<%encodedExchangeToken>" + token + "</%encodedExchangeToken>";
  // An expected empty field means the answer gives no value. Elements marked with "<%" follow the
  // API prefix of the form being tried, while the foreign ones bring their own declaration and
  // stay foreign in both forms.
  struct Case { const char* name; std::string body; std::string field; requests::AnswerField which; } cases[] = {
      {"one token", tokenElement, token, requests::AnswerField::EncodedExchangeToken},
      {"two tokens", tokenElement + tokenElement, "", requests::AnswerField::EncodedExchangeToken},
      {"two transaction IDs", "<%transactionId>T1</%transactionId><%transactionId>T2</%transactionId>", "",
       requests::AnswerField::TransactionId},
      {"transaction ID in a foreign namespace",
       "<x:transactionId xmlns:x=\"http://schemas.nav.gov.hu/OSA/2.0/api\">T1</x:transactionId>", "",
       requests::AnswerField::TransactionId},
      {"transaction ID with an element inside", "<%transactionId>ID<%b>X</%b></%transactionId>", "",
       requests::AnswerField::TransactionId},
      {"transaction ID of elements only", "<%transactionId><%b>X</%b></%transactionId>", "",
       requests::AnswerField::TransactionId},
      {"token in the common namespace",
       "<c:encodedExchangeToken xmlns:c=\"http://schemas.nav.gov.hu/NTCA/1.0/common\">" + token +
           "</c:encodedExchangeToken>",
       "", requests::AnswerField::EncodedExchangeToken},
  };
  for (const auto& c : cases) {
    for (const bool apiPrefixed : {false, true}) {
      const std::string answer = answer30("TokenExchangeResponse", c.body, apiPrefixed);
      EXPECT_EQ(requests::answerField(ServiceInterface::V3_0, answer, c.which), c.field) << c.name;
    }
  }
}

TEST_F(Operations, AnswerIsDecodedAsUtf8) {
  // 0xFF occurs nowhere in UTF-8, so it turns into U+FFFD, while the valid two-byte letter before
  // it stays.
  service.answers = {"<a>\xC3\xA9\xFF</a>"};
  requests::TokenExchange(state, service.poster(), console);
  EXPECT_EQ(state.tokenExchangeResponse, "<a>\xC3\xA9\xEF\xBF\xBD</a>");
}

TEST_F(Operations, ManageInvoiceSendsTheSerialisedInvoiceSigned) {
  writeFile("templates/1.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Invoice>\n  <x>\xC3\xA9</x>\n</Invoice>\n");
  // The ampersand shows whether the value is escaped on its way into the request: it must stand
  // there as "&amp;" and read back as it was.
  state.exchangeToken = "tok&en";
  service.answers = {"<ManageInvoiceResponse><transactionId>TX123</transactionId></ManageInvoiceResponse>"};
  requests::ManageInvoice(state, service.poster(), requests::kInvoicePath);

  ASSERT_EQ(service.sent.size(), 1u);
  const std::string& request = service.sent[0].request;
  // What is sent is not the file's bytes: the indentation is gone and the line breaks left are CR
  // LF. The Base64 text and the checksum are made from this form.
  const std::string invoice = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Invoice><x>\xC3\xA9</x></Invoice>\r\n";
  EXPECT_EQ(service.sent[0].endpoint, Endpoint::ManageInvoice);
  EXPECT_EQ(elementText(request, "invoice"), base64Of(invoice));
  EXPECT_EQ(elementText(request, "exchangeToken"), "tok&en");
  EXPECT_NE(request.find("<exchangeToken>tok&amp;en</exchangeToken>"), std::string::npos);
  EXPECT_EQ(elementText(request, "requestSignature"),
            expectedSignature11(request, "sign-key-0123", crc32Of(base64Of(invoice))));
  EXPECT_EQ(request.find('%'), std::string::npos);
  EXPECT_EQ(state.transactionId, "TX123");
}

// 3.0: the operation's digest over the Base64 text as sent, compressed or
// not, and the transaction ID found by namespace in either answer form.
TEST_F(Operations, ManageInvoice30SignsEachOperationAndReadsEitherAnswerForm) {
  speak30();
  const std::string invoice = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<InvoiceData><x>\xC3\xA9</x></InvoiceData>\r\n";
  writeFile("templates/1.xml", invoice);
  // Read once before the loop, which writes its altered copy over the file on each pass.
  const std::string plainTemplate = readFile("templates/manageInvoiceTemplate.xml");
  for (const bool compressed : {false, true}) {
    for (const bool apiPrefixed : {false, true}) {
      const std::string name = std::string(compressed ? "compressed" : "plain") + (apiPrefixed ? ", ns2: api" : ", ns2: common");
      std::string text = plainTemplate;
      if (compressed) {
        const std::string flag = "<compressedContent>false</compressedContent>";
        // The flag in the template alone switches compression; the state stays the same for all
        // four passes.
        text.replace(text.find(flag), flag.size(), "<compressedContent>true</compressedContent>");
      }
      writeFile("templates/manageInvoiceTemplate.xml", text);
      service.sent.clear();
      service.answers = {answer30("ManageInvoiceResponse", "<%transactionId>TX-3&amp;0</%transactionId>", apiPrefixed)};
      requests::ManageInvoice(state, service.poster(), requests::kInvoicePath);
      ASSERT_EQ(service.sent.size(), 1u) << name;
      const std::string& request = service.sent[0].request;
      const std::string data = elementText(request, "invoiceData");
      EXPECT_EQ(compressed ? zlibGunzip(decodeBase64(data)) : decodeBase64(data), invoice) << name;
      EXPECT_EQ(elementText(request, "requestSignature"), expectedSignature30(request, "sign-key-0123")) << name;
      // The ID arrives as "TX-3&amp;0" and is kept with the reference resolved.
      EXPECT_EQ(state.transactionId, "TX-3&0") << name;
    }
  }
}

// The service chains the operations' digests in the order of their index,
// whatever order the request lists them in.
TEST_F(Operations, ManageInvoice30SignsOperationsInIndexOrder) {
  speak30();
  const std::string one = "<invoiceOperation>\r\n      <index>1</index>\r\n      <invoiceOperation>CREATE</invoiceOperation>"
                          "\r\n      <invoiceData>%BILL%</invoiceData>\r\n    </invoiceOperation>";
  std::string text = readFile("templates/manageInvoiceTemplate.xml");
  // Made from the first item, so both carry the same invoice; only the index and the operation
  // code tell them apart.
  std::string two = one;
  two.replace(two.find("<index>1<"), 9, "<index>2<");
  two.replace(two.find("CREATE"), 6, "STORNO");
  // With its closing bracket the search passes over the "invoiceOperations" list element and finds
  // the first item. Everything from there to the end of the list is replaced.
  const std::size_t at = text.find("<invoiceOperation>");
  const std::size_t end = text.find("</invoiceOperations>");
  ASSERT_NE(at, std::string::npos);
  text.replace(at, end - at, two + "\r\n    " + one + "\r\n  ");
  writeFile("templates/manageInvoiceTemplate.xml", text);
  service.answers = {answer30("ManageInvoiceResponse", "<%transactionId>T</%transactionId>", false)};
  requests::ManageInvoice(state, service.poster(), requests::kInvoicePath);
  ASSERT_EQ(service.sent.size(), 1u);
  const std::string& request = service.sent[0].request;
  ASSERT_LT(request.find("STORNO"), request.find("CREATE")) << "the fixture lists index 2 first";
  const std::string data = elementText(request, "invoiceData");
  // CREATE has index 1 and so is chained first, although STORNO stands first in the request. The
  // Base64 text is the same for both.
  const std::string expected = sha3Of(elementText(request, "requestId") + signatureTimeOf(elementText(request, "timestamp")) +
                                      "sign-key-0123" + sha3Of("CREATE" + data) + sha3Of("STORNO" + data));
  EXPECT_EQ(elementText(request, "requestSignature"), expected);
}

// The submission's time limit in 3.0: the service's 60 s of processing,
// 30 s for connecting, and a second for each 32 KiB a slow line uploads.
TEST_F(Operations, SubmissionTimeLimitAllowsForTheUpload) {
  // Parts of 32 KiB are rounded up: 32768 bytes add 1 s to the 90, 32769 add 2 s, and 10 MiB is
  // 320 parts, which makes 410.
  struct Case { std::size_t bytes; long seconds; } cases[] = {
      {0, 90}, {1, 91}, {32768, 91}, {32769, 92}, {10u * 1024 * 1024, 410},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(requests::requestOptions(ServiceInterface::V3_0, Endpoint::ManageInvoice, c.bytes).timeoutSeconds, c.seconds)
        << c.bytes;
  }
  // In 1.1 the limit is fixed by the kind of request: even 10 MiB gets no more than 20 s.
  EXPECT_EQ(requests::requestOptions(ServiceInterface::V1_1, Endpoint::ManageInvoice, 10u * 1024 * 1024).timeoutSeconds, 20);
  EXPECT_EQ(requests::requestOptions(ServiceInterface::V1_1, Endpoint::QueryInvoiceStatus, 1000).timeoutSeconds, 60);
}

// The service's two size limits, each one byte under, at and one byte
// over: an invoice of up to 15 MiB (15,728,640 bytes) before compression,
// and a request body of up to 10 MiB (10,485,760 bytes), which the run
// reckons with 1 KiB for the values it fills in only when it sends (as
// docs/invoice-report.md says). The fixtures are written in the form the
// program sends, so that their sizes are the sizes that count; what is
// over is refused before anything is sent.
TEST_F(Operations, SizeLimitsAtTheirExactBoundaries) {
  const std::string invoiceHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<InvoiceData>";
  const std::string invoiceTail = "</InvoiceData>\r\n";
  // Elements of 1 KiB (the parser refuses one text node that large), the
  // last one sized to the byte.
  const auto invoiceOf = [&](std::size_t bytes) {
    std::string text;
    std::size_t rest = bytes - invoiceHead.size() - invoiceTail.size();
    const std::string element = "<a>" + std::string(1024 - 7, 'x') + "</a>";
    // Stops with 1024 to 2047 bytes left, so the last element has room for its 7 bytes of tags.
    // With 5000 to fill, three elements of 1024 leave 1928 for the last. A size too small for
    // head, tail and tags would wrap around below zero.
    for (; rest >= 2048; rest -= 1024) text += element;
    return invoiceHead + text + "<a>" + std::string(rest - 7, 'x') + "</a>" + invoiceTail;
  };
  // A template with the invoice and the token alone; the Base64 text comes
  // in steps of 4, and the template's padding takes up the rest.
  const auto requestOf = [&](std::size_t bytes) {
    constexpr std::size_t kValues = 1024;
    const std::string bare = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<ManageInvoiceRequest><exchangeToken>"
                             "%EXCHNAGETOKEN%</exchangeToken><p>x</p><invoiceData>%BILL%</invoiceData>"
                             "</ManageInvoiceRequest>\r\n";
    // What the request takes up without the invoice: the template less its two placeholders, plus
    // the 1 KiB reckoned for values filled in at sending.
    const std::size_t fixed = bare.size() - std::string("%EXCHNAGETOKEN%%BILL%").size() + kValues;
    // Rounded down to whole groups of four; the 0 to 3 bytes left over become padding letters. If
    // 1002 bytes remain, the Base64 gets 1000, made from 750 bytes of invoice, and two letters go
    // into p, whose own x keeps it from ever being empty.
    const std::size_t base64 = (bytes - fixed) / 4 * 4;
    std::string request = bare;
    request.insert(request.find("</p>"), std::string(bytes - fixed - base64, 'p'));
    writeFile("templates/manageInvoiceTemplate.xml", request);
    writeFile("templates/1.xml", invoiceOf(base64 / 4 * 3));
    // If loading changed the template, the sizes reckoned above would belong to another text. A
    // failed ASSERT leaves only this lambda, not the test.
    ASSERT_EQ(requests::loadXmlText("templates/manageInvoiceTemplate.xml"), request) << "the fixture is in the sent form";
  };
  // The 3.0 template, compressed: the request stays small whatever the invoice.
  const auto compressedInvoiceOf = [&](std::size_t bytes) {
    // Installs fresh templates on each call. Without that the second call would find the flag
    // already set to true, and replace() would throw on a position that is not there.
    speak30();
    std::string text = readFile("templates/manageInvoiceTemplate.xml");
    const std::string flag = "<compressedContent>false</compressedContent>";
    text.replace(text.find(flag), flag.size(), "<compressedContent>true</compressedContent>");
    writeFile("templates/manageInvoiceTemplate.xml", text);
    writeFile("templates/1.xml", invoiceOf(bytes));
    ASSERT_EQ(requests::loadXmlText("templates/1.xml").size(), bytes) << "the fixture is in the sent form";
  };
  const struct {
    const char* limit;
    std::size_t bytes;
    std::function<void(std::size_t)> write;
    const char* overRefusal;
  } kLimits[] = {
      {"request", 10'485'760, requestOf,
       "the submission would be 10485761 bytes, over the service's limit of 10485760 bytes"},
      {"invoice", 15'728'640, compressedInvoiceOf, "the invoice is 15728641 bytes, over the service's limit of 15728640 bytes"},
  };
  // The order of the two matters: the request's sizes are tried in the fixture's first interface,
  // and the invoice's writer then moves the state to 3.0 for the rest of the test.
  for (const auto& limit : kLimits) {
    for (const std::size_t size : {limit.bytes - 1, limit.bytes, limit.bytes + 1}) {
      limit.write(size);
      // Copied only after the files are written, as the writer may have changed the interface;
      // each size then starts from a state no earlier attempt has touched.
      RunState fresh = state;
      if (size <= limit.bytes) {
        EXPECT_NO_THROW(requests::prepareSubmission(fresh, requests::kInvoicePath)) << limit.limit << " of " << size;
        continue;
      }
      try {
        // No poster is passed, so the refusal comes from the preparation alone, before there is
        // anything to send with.
        requests::prepareSubmission(fresh, requests::kInvoicePath);
        ADD_FAILURE() << limit.limit << ": one byte over the limit was taken";
      } catch (const RunRefusal& refused) {
        EXPECT_NE(std::string(refused.what()).find(limit.overRefusal), std::string::npos) << refused.what();
      }
    }
  }
}

// In 1.1, found by its plain tags, a transaction ID with a tag inside is
// not a value either.
TEST_F(Operations, TransactionIdWithAnElementInsideIsNone) {
  EXPECT_EQ(requests::answerField(ServiceInterface::V1_1,
                                  "<ManageInvoiceResponse><transactionId>ID<b>X</b></transactionId></ManageInvoiceResponse>",
                                  requests::AnswerField::TransactionId),
            "");
}

TEST_F(Operations, TransactionIdIsDecodedOnceAndEscapedOnce) {
  service.answers = {"<ManageInvoiceResponse><transactionId>EVIL&amp;TX&lt;1</transactionId></ManageInvoiceResponse>",
                     "<QueryInvoiceStatusResponse/>"};
  requests::ManageInvoice(state, service.poster(), requests::kInvoicePath);
  EXPECT_EQ(state.transactionId, "EVIL&TX<1");
  requests::QueryInvoiceStatus(state, service.poster());
  // The state holds the plain ID, "EVIL&TX<1", and the query escapes it afresh. Kept undecoded, it
  // would go out with "&amp;amp;".
  EXPECT_NE(service.sent[1].request.find("<transactionId>EVIL&amp;TX&lt;1</transactionId>"), std::string::npos);
}

TEST_F(Operations, TokenIsFoundByNamespaceInEitherAnswerForm) {
  speak30();
  const std::string token = encryptedToken("exchange-token-3", state.exchangeKey);
  for (const bool apiPrefixed : {false, true}) {
    RunState fresh = state;
    console.str("");
    service.answers = {answer30("TokenExchangeResponse", "<%encodedExchangeToken>" + token + "</%encodedExchangeToken>",
                                apiPrefixed)};
    requests::TokenExchange(fresh, service.poster(), console);
    EXPECT_EQ(console.str(), token + "\n") << apiPrefixed;
    EXPECT_EQ(fresh.exchangeToken, "exchange-token-3") << apiPrefixed;
    EXPECT_EQ(elementText(service.sent.back().request, "requestSignature"),
              expectedSignature30(service.sent.back().request, "sign-key-0123"));
  }
  // Cut off, the answer gives no token.
  RunState fresh = state;
  console.str("");
  const std::string whole = answer30("TokenExchangeResponse", "<%encodedExchangeToken>" + token + "</%encodedExchangeToken>", true);
  // The 27 characters are the length of the closing tag, so the token's element is complete and
  // only the end of the document is missing. Even so the answer is not well-formed, and nothing is
  // taken from it.
  service.answers = {whole.substr(0, whole.find("</ns2:encodedExchangeToken>") + 27)};
  requests::TokenExchange(fresh, service.poster(), console);
  EXPECT_EQ(console.str(), "");
  EXPECT_EQ(fresh.exchangeToken, "");
}

TEST_F(Operations, ManageInvoiceWithoutAnswerHasNoTransaction) {
  state.transactionId = "earlier";
  // Two leftovers that must not pass for a result: an ID from before, and one inside the answer to
  // another request. With no answer the ID has to end up empty.
  state.tokenExchangeResponse = "<transactionId>STALE</transactionId>";
  service.answers = {""};
  requests::ManageInvoice(state, service.poster(), requests::kInvoicePath);
  EXPECT_EQ(state.manageInvoiceResponse, "");
  EXPECT_EQ(state.transactionId, "");
}

TEST_F(Operations, ManageInvoiceRefusesAMalformedInvoiceBeforeSending) {
  writeFile("templates/1.xml", "<Invoice>\n<a></b>\n</Invoice>\n");
  try {
    requests::ManageInvoice(state, service.poster(), requests::kInvoicePath);
    FAIL() << "not refused";
  } catch (const RunRefusal& refused) {
    EXPECT_EQ(std::string(refused.what()),
              "templates/1.xml: not well-formed XML at line 2: Opening and ending tag mismatch: a line 2 and b");
  }
  EXPECT_TRUE(service.sent.empty());
  // The request ID is made before the invoice is read and the signature after it, so a refusal
  // leaves the one filled and the other empty.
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
  EXPECT_EQ(elementText(request, "transactionId"), "ABC");
  EXPECT_EQ(elementText(request, "returnOriginalRequest"), "false");
  EXPECT_EQ(elementText(request, "requestSignature"), expectedSignature11(request, "sign-key-0123", ""));
  EXPECT_EQ(state.queryStatusResponse, "<QueryInvoiceStatusResponse/>");
}

// The status is asked again, after pauses of 1, 2, 4, ... s up to 30 s,
// while an invoice is still being processed and the wait's budget allows:
// the budget counts the answers' own time too, and the query after the
// last pause gets what remains of it as its time limit (5 s at least).
// The clock is the test's: a pause and an answer move it on.
TEST_F(Operations, StatusIsAskedAgainWithinTheBudget) {
  speak30();
  // An answer of PROCESSING comes with the API prefixed and the others without, so the wait meets
  // both forms.
  const auto status = [](const std::string& invoiceStatus) {
    return answer30("QueryTransactionStatusResponse",
                    "<%processingResults><%processingResult><%index>1</%index><%invoiceStatus>" + invoiceStatus +
                        "</%invoiceStatus></%processingResult></%processingResults>",
                    invoiceStatus == "PROCESSING");
  };
  const std::string received = status("RECEIVED");
  // More answers than the longest case asks for, which is ten, so the budget ends the wait and not
  // a lack of answers.
  const std::vector<std::string> endless(12, received);
  struct Case {
    const char* name;
    long wait;
    // Traced for a budget of 20 s and answers of 5 s: the pause of 1 leaves 19 for the query,
    // which ends at 6; the pause of 2 ends at 8 and leaves 12, and that answer is in at 13; the
    // pause of 4 ends at 17 and leaves 3, raised to 5. At 22 the budget is spent.
    long answerSeconds;
    std::vector<std::string> answers;  // the first is the answer already there
    // A pause may end exactly with the budget but not after it: 3 s take the pauses of 1 and 2,
    // while 2 s take only the first, since the next would end at 3.
    std::vector<long> pauses;
    std::vector<long> timeLimits;
    std::string recorded;  // empty: the last answer asked for
  } cases[] = {
      {"no wait set", 0, 0, {received}, {}, {}, ""},
      {"done at once", 60, 0, {status("DONE")}, {}, {}, ""},
      {"until done", 60, 0, {received, status("PROCESSING"), status("DONE")}, {1, 2}, {59, 57}, ""},
      {"until aborted", 60, 0, {received, status("ABORTED")}, {1}, {59}, ""},
      {"pauses add up to the budget", 3, 0, endless, {1, 2}, {5, 5}, ""},
      {"one second short of it", 2, 0, endless, {1}, {5}, ""},
      {"pauses stop growing at 30 s", 200, 0, endless, {1, 2, 4, 8, 16, 30, 30, 30, 30, 30},
       {199, 197, 193, 185, 169, 139, 109, 79, 49, 19}, ""},
      {"slow answers count", 20, 5, endless, {1, 2, 4}, {19, 12, 5}, ""},
      {"slow answers, small budget", 3, 5, endless, {1}, {5}, ""},
      {"error answer", 60, 0, {"<GeneralErrorResponse/>"}, {}, {}, ""},
      {"no answer keeps the one before", 60, 0, {received, ""}, {1}, {59}, received},
  };
  for (const auto& c : cases) {
    std::chrono::steady_clock::time_point now{};
    state.statusWaitSeconds = c.wait;
    state.queryStatusResponse = c.answers.front();
    service.sent.clear();
    service.timeLimits.clear();
    service.answers.assign(c.answers.begin() + 1, c.answers.end());
    // Set again for each case, because it refers to that case's own clock and answer time.
    service.answering = [&] { now += std::chrono::seconds(c.answerSeconds); };
    std::vector<long> pauses;
    // Nothing really sleeps: a pause is noted down and moves the clock on by its length, so the
    // long case takes no time either.
    const requests::WaitClock clock{[&](std::chrono::seconds s) { pauses.push_back(s.count()); now += s; },
                                    [&] { return now; }};
    requests::awaitProcessedStatus(state, service.poster(), clock);
    EXPECT_EQ(pauses, c.pauses) << c.name;
    std::vector<long> limits;
    // A query without a time limit shows as -1, a value no case expects.
    for (const requests::TimeLimit& limit : service.timeLimits) limits.push_back(limit ? limit->count() : -1);
    EXPECT_EQ(limits, c.timeLimits) << c.name;
    // Each pause is followed by one query, and answers[0] was there before the first, so after n
    // pauses the state should hold answers[n]: two pauses in "until done" lead to DONE. An empty
    // answer is the exception and names the one to be kept.
    const std::string expected = !c.recorded.empty() ? c.recorded : c.answers[c.pauses.size()];
    EXPECT_EQ(state.queryStatusResponse, expected) << c.name;
  }
}

}  // namespace
