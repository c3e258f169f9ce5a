/*
 * Builds the XML tree of one request with libxml2 and writes it out as text. newRequest lays down
 * the common parts in document order from the configuration and one stamp, and callers append
 * their own elements below requestRoot through addElement. A request signed per item gets its
 * signature from setRequestSignature, which looks up the element newRequest left for it.
 * requestText dumps the tree as it stands, so it comes last. The nodes belong to the document and
 * die with it.
 */
#include "service/service_request.h"

#include <stdexcept>

#include "codec/request_signature.h"
#include "requests/service_interface.h"
#include "requests/xml_elements.h"

namespace service {
namespace {

// The pointer is borrowed, so the string must outlive the call. Views are copied into strings
// first because libxml2 needs a terminating zero, which a view need not have.
const xmlChar* xml(const std::string& text) { return reinterpret_cast<const xmlChar*>(text.c_str()); }

xmlNode* addChild(xmlNode* parent, xmlNs* ns, std::string_view name, std::string_view text) {
  const std::string n(name), t(text);
  // xmlNewTextChild escapes the text, so an ampersand in a value stays text; xmlNewChild would
  // read it as the start of an entity. Empty text makes an element with no text node.
  xmlNode* child = text.empty() ? xmlNewChild(parent, ns, xml(n), nullptr) : xmlNewTextChild(parent, ns, xml(n), xml(t));
  if (child == nullptr) throw std::bad_alloc();
  return child;
}

void addCrypto(xmlNode* parent, xmlNs* ns, std::string_view name, std::string_view value, const char* cryptoType) {
  xmlNode* element = addChild(parent, ns, name, value);
  xmlNewProp(element, reinterpret_cast<const xmlChar*>("cryptoType"), reinterpret_cast<const xmlChar*>(cryptoType));
}

}  // namespace

RequestStamp newRequestStamp() {
  return {requests::newRequestId(ServiceInterface::V3_0), requests::utcNow()};
}

requests::XmlDoc newRequest(const RunState& config, const Operation& operation, const RequestStamp& stamp) {
  requests::XmlDoc doc(xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0")));
  if (!doc) throw std::bad_alloc();
  const std::string rootName(operation.requestRoot);
  xmlNode* root = xmlNewDocNode(doc.get(), nullptr, xml(rootName), nullptr);
  if (root == nullptr) throw std::bad_alloc();
  xmlDocSetRootElement(doc.get(), root);
  const std::string api(kApiNamespace), common(kCommonNamespace);
  xmlNs* apiNs = xmlNewNs(root, xml(api), nullptr);
  xmlNs* commonNs = xmlNewNs(root, xml(common), reinterpret_cast<const xmlChar*>("common"));
  // A namespace is declared on a node, so the root has to exist before it can be put into its own.
  // addElement takes over its parent's namespace and so relies on this.
  xmlSetNs(root, apiNs);

  xmlNode* header = addChild(root, commonNs, "header", {});
  addChild(header, commonNs, "requestId", stamp.requestId);
  // The simple signature below covers this same ID and instant, so header and signature must come
  // from one stamp.
  addChild(header, commonNs, "timestamp", requests::timestampText(stamp.utc));
  addChild(header, commonNs, "requestVersion", "3.0");
  addChild(header, commonNs, "headerVersion", "1.0");

  xmlNode* user = addChild(root, commonNs, "user", {});
  addChild(user, commonNs, "login", config.login);
  addCrypto(user, commonNs, "passwordHash", config.passwordHash, "SHA-512");
  addChild(user, commonNs, "taxNumber", config.taxNumber);
  if (!config.predecessorTaxNumber.empty()) addChild(user, commonNs, "predecessorTaxNumber", config.predecessorTaxNumber);
  // A per-item request is signed once its items are in place.
  const std::string signature =
      operation.signature == SignatureRule::Simple
          ? codec::computeRequestSignatureV3(stamp.requestId, requests::signatureTimeText(stamp.utc),
                                             config.signingKey, {})
          : std::string();
  // Under any other rule the text is empty and the element only keeps its place until
  // setRequestSignature fills it.
  addCrypto(user, commonNs, "requestSignature", signature, "SHA3-512");

  xmlNode* software = addChild(root, apiNs, "software", {});
  struct SoftwareField {
    const char* name;
    const std::string* value;
    bool optional;  // left out when empty rather than sent blank
  };
  const SoftwareField softwareFields[] = {
      {"softwareId", &config.softwareId, false},
      {"softwareName", &config.softwareName, false},
      {"softwareOperation", &config.softwareOperation, false},
      {"softwareMainVersion", &config.softwareMainVersion, false},
      {"softwareDevName", &config.softwareDevName, false},
      {"softwareDevContact", &config.softwareDevContact, false},
      {"softwareDevCountryCode", &config.softwareDevCountryCode, true},
      {"softwareDevTaxNumber", &config.softwareDevTaxNumber, true},
  };
  for (const SoftwareField& field : softwareFields) {
    // With both values empty, softwareDevTaxNumber adds nothing while softwareName still adds an
    // empty element.
    if (!field.optional || !field.value->empty()) addChild(software, apiNs, field.name, *field.value);
  }
  return doc;
}

xmlNode* requestRoot(const requests::XmlDoc& request) { return xmlDocGetRootElement(request.get()); }

xmlNode* addElement(xmlNode* parent, std::string_view name, std::string_view text) {
  return addChild(parent, parent->ns, name, text);
}

void setRequestSignature(const requests::XmlDoc& request, std::string_view signature) {
  const std::string common(kCommonNamespace);
  const xmlNode* user = requests::childElement(requestRoot(request), common, "user");
  xmlNode* element = const_cast<xmlNode*>(requests::childElement(user, common, "requestSignature"));
  if (element == nullptr) throw std::logic_error("the request has no signature element");
  const std::string text(signature);
  // Emptied first because xmlNodeAddContent appends; it also takes the text as raw, where
  // xmlNodeSetContent would read entities in it.
  xmlNodeSetContent(element, nullptr);
  xmlNodeAddContent(element, xml(text));
}

std::string requestText(const requests::XmlDoc& request) {
  xmlChar* buffer = nullptr;
  int size = 0;
  // libxml2 allocates the buffer and leaves it null on failure; it must go back through xmlFree.
  xmlDocDumpMemoryEnc(request.get(), &buffer, &size, "UTF-8");
  if (buffer == nullptr) throw std::bad_alloc();
  std::string text(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(size));
  xmlFree(buffer);
  return text;
}

}  // namespace service
