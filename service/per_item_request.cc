/*
 * Builds a request signed per item as plain text and posts it. One helper serialises a document
 * with the token, an empty items element and the signature, and records where that element stands;
 * the caller's item text then takes its place. The size estimate goes through the same helper, so
 * it follows the layout of the real request. Sending sorts the answer into a transaction ID, a
 * refusal by the service, or an exception.
 */
#include "service/per_item_request.h"

#include <ostream>
#include <stdexcept>

#include "codec/control_characters.h"
#include "requests/xml_elements.h"
#include "service/service_request.h"

namespace service {
namespace {

// The longest token the service's schema allows, for the size estimate.
constexpr std::size_t kLongestToken = 50;

// The two numbers are byte offsets into `text`, so they hold only as long as `text` is not edited.
struct Built {
  std::string text;
  std::size_t itemsAt;  // where the empty items element stands
  std::size_t itemsLength;
};

Built buildAround(Session& session, const Operation& operation, const std::string& token, std::string_view itemsName,
                  const std::vector<codec::SignedOperation>& signedItems) {
  const RunState& config = configOf(session);
  const RequestStamp stamp = newRequestStamp();
  const requests::XmlDoc request = newRequest(config, operation, stamp);
  addElement(requestRoot(request), "exchangeToken", token);
  addElement(requestRoot(request), itemsName);
  // The request ID and time must come from the same stamp that newRequest got. The signature is
  // computed from `signedItems`, not from the document, so it can be set while the items element
  // is still empty.
  setRequestSignature(request, codec::computeRequestSignatureV3(stamp.requestId, requests::signatureTimeText(stamp.utc),
                                                                config.signingKey, signedItems));
  Built built{requestText(request), 0, 0};
  // The search relies on an empty element being written self-closed, without prefix or attributes:
  // for the name `items` it looks for `<items/>`, 8 bytes. A serialiser setting that changes this
  // form ends in the logic_error below.
  std::string empty("<");
  empty.append(itemsName).append("/>");
  built.itemsAt = built.text.find(empty);
  if (built.itemsAt == std::string::npos) throw std::logic_error("the request has no place for its items");
  built.itemsLength = empty.size();
  return built;
}

}  // namespace

std::size_t envelopeBytes(Session& session, const Operation& operation, std::string_view itemsName) {
  const Built built = buildAround(session, operation, std::string(kLongestToken, 'T'), itemsName, {});
  // perItemRequest replaces the placeholder, so its bytes don't count towards the envelope.
  return built.text.size() - built.itemsLength;
}

std::string perItemRequest(Session& session, const Operation& operation, const std::string& token,
                           std::string_view itemsName, std::string_view items,
                           const std::vector<codec::SignedOperation>& signedItems) {
  Built built = buildAround(session, operation, token, itemsName, signedItems);
  std::string request;
  // Larger than the result by the placeholder's length, so the appends below never reallocate
  // around a large batch.
  request.reserve(built.text.size() + items.size());
  // The items go in as they are, without escaping, so they must already be well-formed XML.
  request.append(built.text, 0, built.itemsAt).append(items).append(built.text, built.itemsAt + built.itemsLength);
  return request;
}

std::optional<std::string> sendOnce(Session& session, const Operation& operation, const std::string& request,
                                    std::string* errorCode, NextRequest next) {
  // The poster is made at the first send and kept in the session for later ones.
  if (!session.post) session.post = session.makePoster(configOf(session));
  const ServiceAnswer answer = exchange(session.post, operation, request, next);
  const std::string name(operation.name);
  // This case must not end as nullopt, because callers read nullopt as proof that nothing was
  // taken.
  if (!answer.ok && !answer.refusal) {
    throw NoAnswer(name + ": " + std::string(operation.answerRoot) + " with funcCode ERROR (" + answer.errorCode +
                       "), where the service refuses with GeneralErrorResponse",
                   true);
  }
  if (!answer.ok) {
    // Written only on a refusal; on success or an exception the caller's string keeps its old
    // value.
    if (errorCode != nullptr) *errorCode = answer.errorCode;
    tellServiceError(session, answer);
    return std::nullopt;
  }
  const std::optional<std::string> transactionId = requests::soleValue(answer.root(), kApiNamespace, "transactionId");
  if (!transactionId || transactionId->empty()) {
    // The count only picks the wording; a single element that is empty falls under "no plain
    // value".
    const std::size_t count = requests::childElements(answer.root(), kApiNamespace, "transactionId").size();
    throw NoAnswer(name + ": an OK answer " +
                       (count == 0   ? std::string("without a transactionId")
                        : count == 1 ? std::string("whose transactionId holds no plain value")
                                     : "with " + std::to_string(count) + " transactionId elements"),
                   true);
  }
  return transactionId;
}

}  // namespace service
