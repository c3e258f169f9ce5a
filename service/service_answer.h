#pragma once
// Reading the service's answer: its elements found by namespace and local
// name, whatever prefixes the answer gives them (the service writes either
// form), and whether it is OK or an error.
#include <libxml/tree.h>

#include <string>
#include <string_view>

#include "requests/xml_document.h"

namespace service {

struct Operation;

// An answer as the service writes it: its OK answer to the operation, or
// its own error.
struct ServiceAnswer {
  requests::XmlDoc doc;
  bool ok = false;
  // The service's own error answer: GeneralErrorResponse or
  // GeneralExceptionResponse, funcCode ERROR. Only this tells that a
  // submission or annulment was not taken.
  bool refusal = false;
  // For an error: the service's errorCode and message.
  std::string errorCode;
  std::string message;

  const xmlNode* root() const { return doc ? xmlDocGetRootElement(doc.get()) : nullptr; }
};

// Reads a completed transfer's answer to the operation. OK: the
// operation's answer element in the API namespace, funcCode OK, under a
// success status. An error: GeneralErrorResponse (API namespace) or
// GeneralExceptionResponse (common namespace) with funcCode ERROR, under
// any status, or the operation's answer element with funcCode ERROR (its
// technical validation messages joined to the message).
// Throws std::runtime_error, in one line naming what came back, for
// anything else: no body, a body that is not XML (a gateway's page),
// another root element or namespace, another funcCode, an OK answer under
// an error status. The request is then unanswered by the service.
ServiceAnswer readAnswer(std::string_view body, long httpStatus, const Operation& operation);

// The text of the element of the API namespace under `parent`; empty when
// there is none.
std::string apiText(const xmlNode* parent, std::string_view name);
const xmlNode* apiElement(const xmlNode* parent, std::string_view name);

}  // namespace service
