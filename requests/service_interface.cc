/*
 * Two constant rule tables, one for each interface, supply the paths, versions, namespaces and
 * time limits, and rulesOf picks between them for the other functions. The rest prepares requests,
 * reads values out of the answers and computes signatures. The signing functions read the request
 * ID and the signing key from the run state, so a new ID must be stored there before its request
 * is signed. Only applyInterface writes to the run state; nothing is remembered between calls.
 */
#include "requests/service_interface.h"

#include <libxml/tree.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <optional>
#include <vector>

#include "codec/invoice_checksum.h"
#include "codec/random_text.h"
#include "codec/request_signature.h"
#include "platform/local_file.h"
#include "requests/xml_document.h"
#include "requests/xml_elements.h"
#include "state/run_refusal.h"
#include "transport/extract_between.h"

namespace requests {
namespace {

using transport::Endpoint;

// Plain data, filled by position: a new field has to be given in both tables at the same place, as
// one left out at the end silently becomes null or zero.
struct InterfaceRules {
  const char* name;
  const char* requestVersion;
  const char* headerVersion;
  const char* apiNamespace;
  const char* commonNamespace;  // header and result elements
  // Zero makes requestOptions use its fixed time limits instead of adding one up.
  long processingSeconds;       // the longest the service may take before it answers
  const char* tokenExchangePath;
  const char* manageInvoicePath;
  const char* statusQueryPath;
  const char* statusQueryTemplate;
};

// Both namespace fields hold the same URI, so a lookup through commonNamespace works for either
// interface without a special case.
constexpr InterfaceRules kV1_1{"1.1",
                               "1.1",
                               "1.0",
                               "http://schemas.nav.gov.hu/OSA/1.0/api",
                               "http://schemas.nav.gov.hu/OSA/1.0/api",
                               0,
                               "/invoiceService/tokenExchange",
                               "/invoiceService/manageInvoice",
                               "/invoiceService/queryInvoiceStatus",
                               "templates/queryInvoiceStatus.xml"};
constexpr InterfaceRules kV3_0{"3.0",
                               "3.0",
                               "1.0",
                               "http://schemas.nav.gov.hu/OSA/3.0/api",
                               "http://schemas.nav.gov.hu/NTCA/1.0/common",
                               60,
                               "/invoiceService/v3/tokenExchange",
                               "/invoiceService/v3/manageInvoice",
                               "/invoiceService/v3/queryTransactionStatus",
                               "templates/queryTransactionStatus.xml"};

// A value other than V3_0 gets the 1.1 rules. The reference points to a constant that lives as
// long as the program, so callers may keep it.
const InterfaceRules& rulesOf(ServiceInterface serviceInterface) {
  return serviceInterface == ServiceInterface::V3_0 ? kV3_0 : kV1_1;
}

// Every API namespace the service has had, and the interface it stands for.
struct KnownNamespace {
  const char* uri;
  const char* interfaceName;
};
// Version 2.0 is listed although no rule table exists for it, so that a template written for it is
// recognised and named in the refusal.
constexpr KnownNamespace kApiNamespaces[] = {
    {"http://schemas.nav.gov.hu/OSA/1.0/api", "1.x"},
    {"http://schemas.nav.gov.hu/OSA/2.0/api", "2.0"},
    {"http://schemas.nav.gov.hu/OSA/3.0/api", "3.0"},
};

// No value means that the file could not be read or parsed. A root without a known namespace still
// gives a value, which checkTemplateFits then finds in no entry of its list.
std::optional<std::string> rootNamespaceOf(const std::string& path) {
  std::optional<std::string> bytes = platform::readLocalFile(path);
  if (!bytes) return std::nullopt;
  XmlDoc doc;
  try {
    doc = parseXml(*bytes, path);
  } catch (const std::exception&) {
    return std::nullopt;  // its step reports it
  }
  const xmlNode* root = xmlDocGetRootElement(doc.get());
  return root != nullptr ? std::string(namespaceOf(root)) : std::string();
}

void checkTemplateFits(const std::string& path, const InterfaceRules& rules) {
  const std::optional<std::string> uri = rootNamespaceOf(path);
  if (!uri || *uri == rules.apiNamespace) return;
  for (const KnownNamespace& known : kApiNamespaces) {
    if (*uri != known.uri) continue;
    throw RunRefusal(path + " is written for interface " + known.interfaceName + ", but config.ini [SERVICE] INTERFACE is " +
                     rules.name + "; nothing was sent");
  }
}

// One invoice operation as the request before its %BILL% filling holds it.
struct OperationText {
  // Held as a number so that 2 sorts before 10, which it would not as text.
  long index;
  std::string operation;
  std::string invoiceData;  // may hold %BILL%, which stands for the invoice's Base64 text
};

// The invoice operations of a 3.0 submission, in the order of their index.
std::vector<OperationText> invoiceOperationsOf(const std::string& request) {
  // Malformed XML throws here: operationHashedWhole catches that, while submissionSignature lets
  // it reach its caller.
  const XmlDoc doc = parseXml(request, "the submission request");
  const char* api = kV3_0.apiNamespace;
  std::vector<OperationText> found;
  const xmlNode* root = xmlDocGetRootElement(doc.get());
  const xmlNode* list = root != nullptr ? childElement(root, api, "invoiceOperations") : nullptr;
  for (const xmlNode* n = list != nullptr ? list->children : nullptr; n != nullptr; n = n->next) {
    if (!isElement(n, api, "invoiceOperation")) continue;
    const std::string indexText = textOf(childElement(n, api, "index"));
    // The whole text must be a number: "12" gives 12, but "12a" leaves the end pointer at the "a"
    // and counts as unreadable.
    char* end = nullptr;
    long index = std::strtol(indexText.c_str(), &end, 10);
    if (indexText.empty() || *end != '\0') index = LONG_MAX;  // the service refuses it; sign it last
    // The inner invoiceOperation has the same name as the element around it but holds the kind of
    // operation, so it is looked up as a child of n.
    found.push_back({index, textOf(childElement(n, api, "invoiceOperation")), textOf(childElement(n, api, "invoiceData"))});
  }
  // The signature depends on this order. Operations with equal indexes, among them all the
  // unreadable ones, stay in document order.
  std::stable_sort(found.begin(), found.end(),
                   [](const OperationText& a, const OperationText& b) { return a.index < b.index; });
  return found;
}

// The data text with each %BILL% standing for the Base64 text, as pieces
// that point into both.
std::vector<std::string_view> withInvoice(std::string_view data, std::string_view invoiceBase64) {
  constexpr std::string_view kBill = "%BILL%";
  std::vector<std::string_view> pieces;
  // "a%BILL%b" gives the pieces "a", the Base64 text and "b"; text without the placeholder gives
  // itself as the only piece. No characters are copied, so both arguments must outlive the result.
  for (std::size_t hit = data.find(kBill); hit != std::string_view::npos; hit = data.find(kBill)) {
    pieces.push_back(data.substr(0, hit));
    pieces.push_back(invoiceBase64);
    // Only what follows the placeholder is searched next, never the text put in its place.
    data.remove_prefix(hit + kBill.size());
  }
  pieces.push_back(data);
  return pieces;
}

// The text of an XML text as it reads: entities and character references
// decoded once. Text that is not well-formed stays as it is.
std::string decodedXmlText(std::string_view text) {
  if (text.find('&') == std::string_view::npos) return std::string(text);
  try {
    // Bare text is no XML document, so it gets an element around it. "A&amp;B" comes back as
    // "A&B", and "&amp;lt;" as "&lt;", not "<".
    const XmlDoc doc = parseXml("<v>" + std::string(text) + "</v>", "an answer's value");
    return textOf(xmlDocGetRootElement(doc.get()));
  } catch (const std::exception&) {
    return std::string(text);
  }
}

// The parsed text, or null when it is not well-formed XML; throws
// XmlTooComplex. The original requests, most of a status answer that
// holds them, stay out of the tree.
XmlDoc parsedOrNull(std::string_view answer) {
  if (answer.empty()) return nullptr;
  try {
    // The empty second member means that no callback receives the set-aside text, so it is simply
    // dropped.
    return parseLargeXml(answer, "the answer", {"originalRequest", {}});
  } catch (const XmlTooComplex&) {
    // This handler must stand before the general one, which would turn the exception into null.
    // answerField needs the difference, as it then reads the answer as a stream.
    throw;
  } catch (const std::exception&) {
    return nullptr;
  }
}

// How fast a slow line still uploads, for the submission's time limit.
constexpr std::size_t kSlowLineBytesPerSecond = 32 * 1024;
constexpr long kConnectingSeconds = 30;

}  // namespace

transport::RequestOptions requestOptions(ServiceInterface serviceInterface, Endpoint endpoint,
                                         std::size_t requestBytes) {
  const InterfaceRules& rules = rulesOf(serviceInterface);
  transport::RequestOptions options;
  options.trace = endpoint == Endpoint::TokenExchange ? transport::Trace::On : transport::Trace::Off;
  options.connection = endpoint == Endpoint::ManageInvoice ? transport::Connection::Fresh : transport::Connection::Reuse;
  if (rules.processingSeconds == 0) {
    options.timeoutSeconds = endpoint == Endpoint::QueryInvoiceStatus ? 60 : 20;
    return options;
  }
  // Rounded up, so even one byte counts as a second. A body of 10 MiB gives 320 s, and so a limit
  // of 60 + 30 + 320 = 410 s.
  const auto uploadSeconds = static_cast<long>((requestBytes + kSlowLineBytesPerSecond - 1) / kSlowLineBytesPerSecond);
  options.timeoutSeconds = rules.processingSeconds + kConnectingSeconds + uploadSeconds;
  return options;
}

std::string answerField(ServiceInterface serviceInterface, std::string_view answer, AnswerField field,
                        bool* tooComplex) {
  const char* name = field == AnswerField::EncodedExchangeToken ? "encodedExchangeToken" : "transactionId";
  if (serviceInterface == ServiceInterface::V1_1) {
    const std::string open = std::string("<") + name + ">";
    const std::string close = std::string("</") + name + ">";
    const std::string found = transport::ExtractBetween(answer, open, close);
    // An element with elements inside is not a value.
    if (found.find('<') != std::string::npos) return {};
    // The token is Base64 and used as found; the transaction ID is text.
    return field == AnswerField::TransactionId ? decodedXmlText(found) : found;
  }
  XmlDoc doc;
  try {
    doc = parsedOrNull(answer);
  } catch (const XmlTooComplex&) {
    // The flag is only ever set, never cleared, so a caller has to start it as false.
    if (tooComplex != nullptr) *tooComplex = true;
    return streamedChildText(answer, rulesOf(serviceInterface).apiNamespace, name);
  }
  if (!doc) return {};
  // Two of them leave no telling which one the service meant.
  return soleValue(xmlDocGetRootElement(doc.get()), rulesOf(serviceInterface).apiNamespace, name).value_or("");
}

std::vector<std::string> invoiceStatusesOf(ServiceInterface serviceInterface, std::string_view answer) {
  const InterfaceRules& rules = rulesOf(serviceInterface);
  XmlDoc doc;
  try {
    doc = parsedOrNull(answer);
  } catch (const XmlTooComplex&) {
    return {};
  }
  if (!doc) return {};
  const xmlNode* root = xmlDocGetRootElement(doc.get());
  // The result lies in the common namespace but the processing results in the API namespace. These
  // differ in 3.0, so the two lookups cannot share one.
  const xmlNode* result = childElement(root, rules.commonNamespace, "result");
  if (textOf(childElement(result, rules.commonNamespace, "funcCode")) != "OK") return {};
  std::vector<std::string> statuses;
  const xmlNode* results = childElement(root, rules.apiNamespace, "processingResults");
  for (const xmlNode* item : childElements(results, rules.apiNamespace, "processingResult")) {
    // Each processingResult adds one entry, whatever its status text, so a position in the list
    // keeps matching the same invoice of the answer.
    statuses.push_back(textOf(childElement(item, rules.apiNamespace, "invoiceStatus")));
  }
  return statuses;
}

bool sendsCompressedInvoice(ServiceInterface serviceInterface, const std::string& submissionTemplate) {
  if (serviceInterface == ServiceInterface::V1_1) return false;
  const char* api = rulesOf(serviceInterface).apiNamespace;
  // A malformed template counts as not compressed, but XmlTooComplex is not caught here and goes
  // on to the caller.
  const XmlDoc doc = parsedOrNull(submissionTemplate);
  if (!doc) return false;
  const xmlNode* list = childElement(xmlDocGetRootElement(doc.get()), api, "invoiceOperations");
  const std::string flag = textOf(childElement(list, api, "compressedContent"));
  // XML Schema allows both spellings for a true boolean.
  return flag == "true" || flag == "1";
}

const char* interfaceName(ServiceInterface serviceInterface) { return rulesOf(serviceInterface).name; }

std::string endpointPath(ServiceInterface serviceInterface, Endpoint endpoint) {
  const InterfaceRules& rules = rulesOf(serviceInterface);
  switch (endpoint) {
    case Endpoint::TokenExchange: return rules.tokenExchangePath;
    case Endpoint::ManageInvoice: return rules.manageInvoicePath;
    case Endpoint::QueryInvoiceStatus: return rules.statusQueryPath;
  }
  return {};
}

std::string templatePath(ServiceInterface serviceInterface, Endpoint endpoint) {
  switch (endpoint) {
    case Endpoint::TokenExchange: return "templates/TokenExchangeTemplate.xml";
    case Endpoint::ManageInvoice: return "templates/manageInvoiceTemplate.xml";
    // Only the status query has a template name of its own for each interface. The other two names
    // are shared, so a file left from the other interface would be picked up, which
    // checkTemplateFits guards against.
    case Endpoint::QueryInvoiceStatus: return rulesOf(serviceInterface).statusQueryTemplate;
  }
  return {};
}

// Needs state.serviceInterface to be set already. The versions are written before the templates
// are checked, so they stay changed when a refusal is thrown.
void applyInterface(RunState& state) {
  const InterfaceRules& rules = rulesOf(state.serviceInterface);
  state.requestVersion = rules.requestVersion;
  state.headerVersion = rules.headerVersion;
  for (const Endpoint endpoint : {Endpoint::TokenExchange, Endpoint::ManageInvoice, Endpoint::QueryInvoiceStatus}) {
    checkTemplateFits(templatePath(state.serviceInterface, endpoint), rules);
  }
}

std::string newRequestId(ServiceInterface serviceInterface) {
  // The ID is built from local time, while signatures take UTC; the two texts need not agree.
  const Instant local = localInstantOf(Clock::now());
  if (serviceInterface == ServiceInterface::V1_1) return requestIdText(local);
  return fullRequestIdText(local) + "_" + codec::randomAlphanumeric(10);
}

// The instant must be the one the request's timestamp was made from, as in TokenExchange, where a
// single reading of the clock serves both. Otherwise the signature would not match the request it
// is sent with.
std::string requestSignature(const RunState& state, const Instant& utc) {
  if (state.serviceInterface == ServiceInterface::V1_1) {
    return codec::computeRequestSignature(state.requestId, signatureTimeText(utc), state.signingKey, "");
  }
  return codec::computeRequestSignatureV3(state.requestId, signatureTimeText(utc), state.signingKey, {});
}

bool signsTheFilledSubmission(ServiceInterface serviceInterface) {
  return serviceInterface == ServiceInterface::V3_0;
}

std::string operationHashedWhole(ServiceInterface serviceInterface, const std::string& submissionTemplate) {
  if (serviceInterface == ServiceInterface::V1_1) return {};
  try {
    for (const OperationText& text : invoiceOperationsOf(submissionTemplate)) {
      // The data must be exactly the placeholder, since any text around it would have to go into
      // the hash too. The first match in index order wins.
      if (text.invoiceData == "%BILL%") return text.operation;
    }
  } catch (const std::exception&) {
    // not well-formed: its step reports it
  }
  return {};
}

std::string submissionSignature(const RunState& state, const Instant& utc, const std::string& filledRequest,
                                const SubmittedInvoice& invoice) {
  // 1.1 does not read filledRequest: the checksum is the digest when there is one, and is
  // otherwise computed from the Base64 text.
  if (state.serviceInterface == ServiceInterface::V1_1) {
    return codec::computeRequestSignature(
        state.requestId, signatureTimeText(utc), state.signingKey,
        invoice.digest.empty() ? codec::computeInvoiceChecksum(invoice.base64) : std::string(invoice.digest));
  }
  // The filled request is small while %BILL% is unfilled; the invoice's
  // text is digested where it lies rather than parsed out of the request,
  // or its hash taken from the pass that made it.
  const std::vector<OperationText> texts = invoiceOperationsOf(filledRequest);
  std::vector<codec::SignedOperation> operations;
  operations.reserve(texts.size());
  for (const OperationText& text : texts) {
    // The digest covers one operation name together with the bare invoice, so both must match. If
    // it was made for CREATE, a MODIFY operation, or a CREATE with more text around %BILL%, is
    // digested from its pieces instead.
    const bool hashed = !invoice.digest.empty() && text.invoiceData == "%BILL%" && text.operation == invoice.hashedOperation;
    // Each operation carries either pieces or a ready digest, never both. The pieces point into
    // texts and the invoice, which must stay alive until the signature is computed.
    operations.push_back({text.operation, hashed ? std::vector<std::string_view>{} : withInvoice(text.invoiceData, invoice.base64),
                          hashed ? invoice.digest : std::string_view()});
  }
  return codec::computeRequestSignatureV3(state.requestId, signatureTimeText(utc), state.signingKey, operations);
}

}  // namespace requests
