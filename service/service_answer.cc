#include "service/service_answer.h"

#include <stdexcept>

#include "codec/control_characters.h"
#include "codec/utf8.h"
#include "requests/xml_elements.h"
#include "service/operations.h"

namespace service {
namespace {

// The part of a body that is not the service's answer shown in an error.
constexpr std::size_t kShownBodyBytes = 200;

std::string firstLineOf(std::string_view body) {
  const std::string text = codec::sanitizeUtf8(body.substr(0, std::min(body.size(), kShownBodyBytes)));
  return codec::controlsAsSpaces(text.substr(0, text.find('\n')));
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

}  // namespace

const xmlNode* apiElement(const xmlNode* parent, std::string_view name) {
  return requests::childElement(parent, kApiNamespace, name);
}

std::string apiText(const xmlNode* parent, std::string_view name) { return requests::textOf(apiElement(parent, name)); }

ServiceAnswer readAnswer(std::string_view body, long httpStatus) {
  ServiceAnswer answer;
  try {
    // Malformed UTF-8 is read as U+FFFD rather than refused; a valid
    // answer (the usual case) is parsed where it lies.
    if (!body.empty()) {
      answer.doc = codec::isValidUtf8(body) ? requests::parseXml(body, "the service's answer")
                                            : requests::parseXml(codec::sanitizeUtf8(body), "the service's answer");
    }
  } catch (const requests::XmlTooComplex&) {
    throw;  // its one line says so
  } catch (const std::exception&) {
    answer.doc.reset();
  }
  // GeneralExceptionResponse is a result itself; every other answer holds one.
  const xmlNode* result = answer.root() == nullptr ? nullptr
                          : requests::isElement(answer.root(), kCommonNamespace, "GeneralExceptionResponse")
                              ? answer.root()
                              : requests::childElement(answer.root(), kCommonNamespace, "result");
  if (result == nullptr) {
    if (httpStatus < 400 || body.empty()) {
      throw std::runtime_error(body.empty() ? "the service's answer is empty"
                                            : "the service's answer is not one of its answers: " + firstLineOf(body));
    }
    answer.doc.reset();
    answer.errorCode = "HTTP " + std::to_string(httpStatus);
    answer.message = firstLineOf(body);
    return answer;
  }
  const std::string funcCode = requests::textOf(requests::childElement(result, kCommonNamespace, "funcCode"));
  const std::string_view rootName = reinterpret_cast<const char*>(answer.root()->name);
  answer.ok = funcCode == "OK" && rootName != "GeneralErrorResponse" && rootName != "GeneralExceptionResponse";
  if (!answer.ok) {
    answer.errorCode = requests::textOf(requests::childElement(result, kCommonNamespace, "errorCode"));
    answer.message = requests::textOf(requests::childElement(result, kCommonNamespace, "message")) +
                     validationMessagesOf(answer.root());
    if (answer.errorCode.empty()) answer.errorCode = funcCode.empty() ? "ERROR" : funcCode;
  }
  return answer;
}

}  // namespace service
