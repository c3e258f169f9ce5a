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

namespace app {
namespace {

// Elements are found by local name, so that namespace prefixes do not matter.
bool named(const xmlNode* node, const char* name) {
  return node->type == XML_ELEMENT_NODE && std::string_view(reinterpret_cast<const char*>(node->name)) == name;
}

std::vector<const xmlNode*> children(const xmlNode* parent, const char* name) {
  std::vector<const xmlNode*> found;
  for (const xmlNode* n = parent ? parent->children : nullptr; n != nullptr; n = n->next) {
    if (named(n, name)) found.push_back(n);
  }
  return found;
}

const xmlNode* child(const xmlNode* parent, const char* name) {
  const std::vector<const xmlNode*> found = children(parent, name);
  return found.empty() ? nullptr : found.front();
}

std::string textOf(const xmlNode* node) {
  if (node == nullptr) return {};
  xmlChar* content = xmlNodeGetContent(node);
  std::string text = content ? reinterpret_cast<const char*>(content) : "";
  xmlFree(content);
  return text;
}

std::string childText(const xmlNode* parent, const char* name) { return textOf(child(parent, name)); }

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

void describeMessages(Table& table, const xmlNode* parent) {
  for (const char* kind : {"technicalValidationMessages", "businessValidationMessages"}) {
    for (const xmlNode* m : children(parent, kind)) {
      std::string line = childText(m, "validationResultCode") + " " + childText(m, "validationErrorCode");
      const std::string message = childText(m, "message");
      if (!message.empty()) line += ": " + message;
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
  const xmlNode* result = child(root, "result");
  if (result == nullptr) result = root;  // GeneralExceptionResponse carries its result at the top
  const std::string funcCode = childText(result, "funcCode");
  const std::string errorCode = childText(result, "errorCode");
  table.row(0, title, funcCode.empty() ? "no funcCode" : funcCode + (errorCode.empty() ? "" : " " + errorCode));
  if (const std::string message = childText(result, "message"); !message.empty()) table.row(2, "message", message);
  bool ok = funcCode == "OK";

  if (const xmlNode* from = child(root, "tokenValidityFrom")) {
    table.row(2, "token valid", textOf(from) + " .. " + childText(root, "tokenValidityTo"));
  }
  if (const xmlNode* transaction = child(root, "transactionId")) table.row(2, "transaction", textOf(transaction));
  if (named(root, "QueryInvoiceStatusResponse") && ok && child(root, "processingResults") == nullptr) {
    table.row(2, "invoices", "none known for this transaction");
  }
  for (const xmlNode* r : children(child(root, "processingResults"), "processingResult")) {
    const std::string status = childText(r, "invoiceStatus");
    table.row(2, "invoice #" + childText(r, "index"), status);
    describeMessages(table, r);
    ok = ok && status != "ABORTED";
  }
  describeMessages(table, root);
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
