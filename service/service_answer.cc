#include "service/service_answer.h"

#include <algorithm>
#include <stdexcept>

#include "codec/control_characters.h"
#include "codec/utf8.h"
#include "requests/xml_elements.h"
#include "service/operations.h"

namespace service {
namespace {

// The part of a body that is not the service's answer shown in an error.
constexpr std::size_t kShownBodyBytes = 200;

// The start of the body on one line: a gateway's page names itself in its
// title, a line or two down.
std::string startOf(std::string_view body) {
  std::string text = codec::controlsAsSpaces(codec::sanitizeUtf8(body.substr(0, std::min(body.size(), kShownBodyBytes))));
  while (text.ends_with(' ')) text.pop_back();
  return text;
}

std::string validationMessagesOf(const xmlNode* root) {
  std::string joined;
  const std::string common(kCommonNamespace);
  for (const xmlNode* item : requests::childElements(root, kApiNamespace, "technicalValidationMessages")) {
    const std::string code = requests::textOf(requests::childElement(item, common, "validationErrorCode"));
    const std::string message = requests::textOf(requests::childElement(item, common, "message"));
    joined += "; " + code + (code.empty() || message.empty() ? "" : ": ") + message;
  }
  return joined;
}

// The two forms of the service's own error answer: GeneralErrorResponse
// in the API namespace, GeneralExceptionResponse (a result itself) in the
// common one.
bool isGeneralError(const xmlNode* root) {
  return requests::isElement(root, kApiNamespace, "GeneralErrorResponse") ||
         requests::isElement(root, kCommonNamespace, "GeneralExceptionResponse");
}

std::string statusText(long httpStatus) { return "HTTP " + std::to_string(httpStatus); }

// The root element as the message names it: its name, and its namespace
// when that is not the API's.
std::string rootText(const xmlNode* root) {
  const std::string name = codec::controlsAsSpaces(reinterpret_cast<const char*>(root->name));
  const std::string_view ns = requests::namespaceOf(root);
  if (ns == kApiNamespace) return name;
  return name + (ns.empty() ? " in no namespace" : " in the namespace " + codec::controlsAsSpaces(ns));
}

[[noreturn]] void refuseAnswer(const std::string& what) { throw std::runtime_error(what); }

}  // namespace

const xmlNode* apiElement(const xmlNode* parent, std::string_view name) {
  return requests::childElement(parent, kApiNamespace, name);
}

std::string apiText(const xmlNode* parent, std::string_view name) { return requests::textOf(apiElement(parent, name)); }

ServiceAnswer readAnswer(std::string_view body, long httpStatus, const Operation& operation) {
  ServiceAnswer answer;
  if (body.empty()) refuseAnswer(statusText(httpStatus) + " with no body, not one of the service's answers");
  try {
    // Malformed UTF-8 is read as U+FFFD rather than refused; a valid
    // answer (the usual case) is parsed where it lies.
    answer.doc = codec::isValidUtf8(body) ? requests::parseXml(body, "the service's answer")
                                          : requests::parseXml(codec::sanitizeUtf8(body), "the service's answer");
  } catch (const requests::XmlTooComplex&) {
    throw;  // its one line says so
  } catch (const std::exception&) {
    // A gateway's page or text in front of the service, say.
    refuseAnswer(statusText(httpStatus) + " with a body that is not XML, not one of the service's answers: " +
                 startOf(body));
  }
  const xmlNode* root = answer.root();
  const bool generalError = isGeneralError(root);
  if (!generalError && !requests::isElement(root, kApiNamespace, operation.answerRoot)) {
    refuseAnswer(statusText(httpStatus) + " with " + rootText(root) + ", where the service answers " +
                 std::string(operation.answerRoot) + " or an error");
  }
  const xmlNode* result = generalError && requests::isElement(root, kCommonNamespace, "GeneralExceptionResponse")
                              ? root
                              : requests::childElement(root, kCommonNamespace, "result");
  const std::string funcCode = requests::textOf(requests::childElement(result, kCommonNamespace, "funcCode"));
  // The service's error is an error whatever the HTTP status; its OK
  // answer comes only with a success status.
  if (generalError ? funcCode != "ERROR" : (funcCode != "OK" && funcCode != "ERROR")) {
    refuseAnswer(statusText(httpStatus) + " with " + rootText(root) + " whose funcCode is \"" +
                 codec::controlsAsSpaces(funcCode) + "\"");
  }
  answer.ok = !generalError && funcCode == "OK";
  answer.refusal = generalError;
  if (answer.ok && (httpStatus < 200 || httpStatus > 299)) {
    refuseAnswer(statusText(httpStatus) + " with an OK " + rootText(root) +
                 ": the service gives no OK answer under an error status");
  }
  if (!answer.ok) {
    answer.errorCode = requests::textOf(requests::childElement(result, kCommonNamespace, "errorCode"));
    answer.message = requests::textOf(requests::childElement(result, kCommonNamespace, "message")) +
                     validationMessagesOf(root);
    if (answer.errorCode.empty()) answer.errorCode = funcCode;
  }
  return answer;
}

}  // namespace service
