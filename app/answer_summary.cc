#include "app/answer_summary.h"

#include <libxml/tree.h>

#include <optional>
#include <string>
#include <vector>

#include "codec/base64.h"
#include "codec/utf8.h"
#include "files/ini_reader.h"
#include "files/ini_text.h"
#include "requests/xml_document.h"
#include "requests/xml_elements.h"

namespace app {
namespace {

using requests::childElement;
using requests::childElements;
using requests::isElement;
using requests::namespaceOf;
using requests::textOf;

constexpr std::string_view kApi30 = "http://schemas.nav.gov.hu/OSA/3.0/api";
constexpr std::string_view kCommon = "http://schemas.nav.gov.hu/NTCA/1.0/common";

// Where an answer's elements lie. In 1.1 every element is in the API
// namespace; in 3.0 header, result and the technical messages' children are
// in the common namespace and the rest in the API namespace. Elements are
// matched by namespace and local name, whatever prefix the answer uses.
struct Namespaces {
  std::string_view api;
  std::string_view common;
};

Namespaces namespacesOf(const xmlNode* root) {
  const std::string_view rootNamespace = namespaceOf(root);
  return {rootNamespace, rootNamespace == kApi30 ? kCommon : rootNamespace};
}

std::string childText(const xmlNode* parent, std::string_view ns, const char* name) {
  return textOf(childElement(parent, ns, name));
}

class Table {
 public:
  void row(int indent, std::string_view label, std::string_view value) {
    std::string line(static_cast<std::size_t>(indent), ' ');
    line.append(label);
    if (!value.empty()) {
      const std::size_t width = 24;
      line.append(line.size() < width ? width - line.size() : 1, ' ');
      line.append(value);
    }
    text_.append(line).append("\n");
  }
  std::string& text() { return text_; }

 private:
  std::string text_;
};

// Where in the invoice a business message points: "tag=..., value=..., line=...".
std::string pointerText(const xmlNode* pointer, std::string_view ns) {
  std::string text;
  for (const char* part : {"tag", "value", "line", "originalInvoiceNumber"}) {
    if (const xmlNode* n = childElement(pointer, ns, part)) {
      text += (text.empty() ? "" : ", ") + std::string(part) + "=" + textOf(n);
    }
  }
  return text;
}

void describeMessages(Table& table, const xmlNode* parent, const Namespaces& ns) {
  // Technical messages carry common elements, business messages the API's own.
  struct Kind { const char* name; std::string_view childNamespace; };
  for (const Kind& kind : {Kind{"technicalValidationMessages", ns.common}, Kind{"businessValidationMessages", ns.api}}) {
    for (const xmlNode* m : childElements(parent, ns.api, kind.name)) {
      const std::string_view cns = kind.childNamespace;
      std::string line = childText(m, cns, "validationResultCode") + " " + childText(m, cns, "validationErrorCode");
      const std::string message = childText(m, cns, "message");
      if (!message.empty()) line += ": " + message;
      if (const xmlNode* pointer = childElement(m, cns, "pointer")) line += " [" + pointerText(pointer, cns) + "]";
      table.row(4, line, "");
    }
  }
}

// One answer's rows; returns whether it is all right.
bool describeAnswer(Table& table, const char* title, const std::string& xml) {
  if (xml.empty()) {
    table.row(0, title, "no answer");
    return true;
  }
  requests::XmlDoc doc;
  try {
    doc = requests::parseXml(xml, title);
  } catch (const std::exception&) {
    table.row(0, title, "not XML: " + std::string(codec::utf16Prefix(xml, 60)));
    return false;
  }
  const xmlNode* root = xmlDocGetRootElement(doc.get());
  const Namespaces ns = namespacesOf(root);
  const xmlNode* result = childElement(root, ns.common, "result");
  if (result == nullptr) result = root;  // GeneralExceptionResponse carries its result at the top
  const std::string funcCode = childText(result, ns.common, "funcCode");
  const std::string errorCode = childText(result, ns.common, "errorCode");
  table.row(0, title, funcCode.empty() ? "no funcCode" : funcCode + (errorCode.empty() ? "" : " " + errorCode));
  if (const std::string message = childText(result, ns.common, "message"); !message.empty()) {
    table.row(2, "message", message);
  }
  bool ok = funcCode == "OK";

  if (const xmlNode* from = childElement(root, ns.api, "tokenValidityFrom")) {
    table.row(2, "token valid", textOf(from) + " .. " + childText(root, ns.api, "tokenValidityTo"));
  }
  if (const xmlNode* transaction = childElement(root, ns.api, "transactionId")) {
    table.row(2, "transaction", textOf(transaction));
  }
  const bool statusAnswer =
      isElement(root, ns.api, "QueryInvoiceStatusResponse") || isElement(root, ns.api, "QueryTransactionStatusResponse");
  if (statusAnswer && ok && childElement(root, ns.api, "processingResults") == nullptr) {
    table.row(2, "invoices", "none known for this transaction");
  }
  for (const xmlNode* r : childElements(childElement(root, ns.api, "processingResults"), ns.api, "processingResult")) {
    const std::string status = childText(r, ns.api, "invoiceStatus");
    table.row(2, "invoice #" + childText(r, ns.api, "index"), status);
    describeMessages(table, r, ns);
    ok = ok && status != "ABORTED";
  }
  describeMessages(table, root, ns);
  return ok;
}

std::string decodedAnswer(std::string_view resultFileText, const char* key) {
  const std::optional<std::string> value = files::findIniValue(resultFileText, "Response", key);
  return codec::sanitizeUtf8(codec::decodeBase64(value.value_or("")));
}

}  // namespace

AnswerSummary summarizeResults(std::string_view resultFileText, FullXml fullXml) {
  const std::string text = files::decodeIniText(resultFileText).utf8;
  struct Answer { const char* key; const char* title; std::string xml; };
  const Answer answers[] = {
      {"TokenExchange", "Token exchange", decodedAnswer(text, "TokenExchange")},
      {"ToManageInvoice", "Invoice submission", decodedAnswer(text, "ToManageInvoice")},
      {"ToQueryInvoiceStatus", "Status query", decodedAnswer(text, "ToQueryInvoiceStatus")},
  };
  Table table;
  bool ok = true;
  bool any = false;
  for (const Answer& answer : answers) {
    ok = describeAnswer(table, answer.title, answer.xml) && ok;
    any = any || !answer.xml.empty();
  }
  const std::string transactionId = files::findIniValue(text, "Response", "TRANSACTIONID").value_or("");
  table.row(0, "TRANSACTIONID", transactionId.empty() ? "(empty)" : transactionId);
  const bool hasToken = !files::findIniValue(text, "Response", "TOKENEXCHANGEKEY").value_or("").empty();
  table.row(0, "TOKENEXCHANGEKEY", hasToken ? "(present)" : "(empty)");

  if (fullXml == FullXml::Include) {
    for (const Answer& answer : answers) {
      table.text().append("\n== ").append(answer.key).append(" ==\n").append(answer.xml);
      if (!answer.xml.empty() && answer.xml.back() != '\n') table.text().append("\n");
    }
  }
  return {table.text(), ok && any};
}

}  // namespace app
