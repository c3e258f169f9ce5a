#pragma once
// Reading the service's answer: its elements found by namespace and local
// name, whatever prefixes the answer gives them (the service writes either
// form), and whether it is OK or an error.
#include <libxml/tree.h>

#include <string>
#include <string_view>

#include "requests/xml_document.h"

namespace service {

struct ServiceAnswer {
  requests::XmlDoc doc;  // null for an HTTP error whose body is no answer
  bool ok = false;
  // For an error: the service's errorCode and message, or the HTTP status
  // and the start of the body when the body is no answer of the service.
  std::string errorCode;
  std::string message;

  const xmlNode* root() const { return doc ? xmlDocGetRootElement(doc.get()) : nullptr; }
};

// Reads a completed transfer's answer. OK: a result whose funcCode is OK.
// An error: GeneralErrorResponse, GeneralExceptionResponse or any answer
// whose funcCode is not OK (its technical validation messages joined to
// the message), or an HTTP error status with a body. Throws
// std::runtime_error when the body is neither (a reply that is not the
// service's, or no body at all): the request went unanswered.
ServiceAnswer readAnswer(std::string_view body, long httpStatus);

// The text of the element of the API namespace under `parent`; empty when
// there is none.
std::string apiText(const xmlNode* parent, std::string_view name);
const xmlNode* apiElement(const xmlNode* parent, std::string_view name);

}  // namespace service
