#pragma once
// Building a request of interface 3.0 as the schema lays it out: the root
// element of the operation, the header, the technical user and the
// software from the configuration, then the operation's own elements,
// which the caller adds.
#include <libxml/tree.h>

#include <string>
#include <string_view>

#include "requests/request_clock.h"
#include "requests/xml_document.h"
#include "service/operations.h"
#include "state/run_state.h"

namespace service {

// What makes one request unique: its ID (unique even when the clock
// stands still) and its UTC time, which the signature covers.
struct RequestStamp {
  std::string requestId;
  requests::Instant utc;
};

RequestStamp newRequestStamp();

// A request of the operation with header, user and software filled from
// the configuration. Under the simple signature rule it is signed already;
// a per-item request gets its signature from setRequestSignature.
requests::XmlDoc newRequest(const RunState& config, const Operation& operation, const RequestStamp& stamp);

// The request's root element, where the operation's elements go.
xmlNode* requestRoot(const requests::XmlDoc& request);

// Appends an element of the API namespace to `parent`, with the text (as
// text: never read as markup) when there is one, and returns it.
xmlNode* addElement(xmlNode* parent, std::string_view name, std::string_view text = {});

// Replaces the request's signature.
void setRequestSignature(const requests::XmlDoc& request, std::string_view signature);

// The request as UTF-8 text, with its XML declaration.
std::string requestText(const requests::XmlDoc& request);

}  // namespace service
