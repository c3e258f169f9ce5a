#pragma once
// The two requests signed per item, manageInvoice and manageAnnulment:
// built around their items element, which is given as text (a batch's
// Base64 invoices are copied once, not handed through the document tree),
// and sent at most once.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codec/request_signature.h"
#include "service/session.h"

namespace service {

// The size of the request but for its items element: what the items may
// add before the request passes the service's body limit.
std::size_t envelopeBytes(Session& session, const Operation& operation, std::string_view itemsName);

// The request with the token and the items element `items` (whose root is
// `itemsName`, in the API namespace as the request's default), signed over
// the items' operations in index order.
std::string perItemRequest(Session& session, const Operation& operation, const std::string& token,
                           std::string_view itemsName, std::string_view items,
                           const std::vector<codec::SignedOperation>& signedItems);

// Sends the request once and returns the transaction ID of the service's
// OK answer. None when the service refused it with its own error answer
// (GeneralErrorResponse or GeneralExceptionResponse), told on standard
// error in one line and setting the exit code: only then was nothing
// taken. Throws NoAnswer for anything else (requestSent() says whether
// the service may have it): no answer, an answer that is not the
// service's, or an OK answer without exactly one transactionId holding a
// plain value. The refusal's errorCode goes to `errorCode` where given;
// `next` says whether another request of the operation follows.
std::optional<std::string> sendOnce(Session& session, const Operation& operation, const std::string& request,
                                    std::string* errorCode = nullptr, NextRequest next = NextRequest::None);

}  // namespace service
