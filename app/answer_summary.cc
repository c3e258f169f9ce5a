#include "app/answer_summary.h"

#include <libxml/tree.h>

#include <optional>
#include <string>
#include <vector>

#include "codec/base64.h"
#include "codec/control_characters.h"
#include "codec/gzip.h"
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

// The service's text is shown with its control characters escaped: an
// answer must not be able to move the cursor, retitle or clear the
// terminal, or break a row in two.
class Table {
 public:
  void row(int indent, std::string_view label, std::string_view value) {
    std::string line(static_cast<std::size_t>(indent), ' ');
    line.append(codec::escapeControls(label));
    if (!value.empty()) {
      const std::size_t width = 24;
      line.append(line.size() < width ? width - line.size() : 1, ' ');
      line.append(codec::escapeControls(value));
    }
    text_.append(line).append("\n");
  }
  std::string& text() { return text_; }
  // Whole documents keep their line breaks and tabs.
  void document(std::string_view xml) {
    text_.append(codec::escapeControls(xml, codec::LineBreaks::Keep));
    if (!text_.empty() && text_.back() != '\n') text_.append("\n");
  }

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

// The invoice a processing result carries back (when the query asked for
// it), decoded and, where the service says so, uncompressed.
struct OriginalRequest {
  std::string index;
  std::string text;
};

std::string originalText(const std::string& base64, bool compressed) {
  const std::string bytes = codec::decodeBase64(base64);
  if (!compressed) return codec::sanitizeUtf8(bytes);
  const std::optional<std::string> plain = codec::gzipDecompress(bytes, 256u * 1024 * 1024);
  return plain ? codec::sanitizeUtf8(*plain) : "(compressed data that cannot be uncompressed)";
}

// One answer's rows; returns how it reads.
RecordedAnswer describeAnswer(Table& table, const char* title, const std::string& xml,
                              std::vector<OriginalRequest>& originals) {
  RecordedAnswer recorded;
  if (xml.empty()) {
    table.row(0, title, "no answer");
    return recorded;
  }
  requests::XmlDoc doc;
  try {
    doc = requests::parseXml(xml, title);
  } catch (const std::exception&) {
    table.row(0, title, "not XML: " + std::string(codec::utf16Prefix(xml, 60)));
    recorded.reading = AnswerReading::Unreadable;
    return recorded;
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
  recorded.reading = funcCode.empty() ? AnswerReading::Unreadable
                     : funcCode == "OK" ? AnswerReading::Ok
                                        : AnswerReading::Error;

  if (const xmlNode* from = childElement(root, ns.api, "tokenValidityFrom")) {
    table.row(2, "token valid", textOf(from) + " .. " + childText(root, ns.api, "tokenValidityTo"));
  }
  if (const xmlNode* transaction = childElement(root, ns.api, "transactionId")) {
    table.row(2, "transaction", textOf(transaction));
  }
  const bool statusAnswer =
      isElement(root, ns.api, "QueryInvoiceStatusResponse") || isElement(root, ns.api, "QueryTransactionStatusResponse");
  if (statusAnswer && recorded.reading == AnswerReading::Ok && childElement(root, ns.api, "processingResults") == nullptr) {
    table.row(2, "invoices", "none known for this transaction");
  }
  for (const xmlNode* r : childElements(childElement(root, ns.api, "processingResults"), ns.api, "processingResult")) {
    const std::string status = childText(r, ns.api, "invoiceStatus");
    const bool compressed = childText(r, ns.api, "compressedContentIndicator") == "true";
    table.row(2, "invoice #" + childText(r, ns.api, "index"), status + (compressed ? " (sent compressed)" : ""));
    if (const xmlNode* original = childElement(r, ns.api, "originalRequest")) {
      originals.push_back({childText(r, ns.api, "index"), originalText(textOf(original), compressed)});
    }
    describeMessages(table, r, ns);
    recorded.invoiceStatuses.push_back(status);
  }
  describeMessages(table, root, ns);
  return recorded;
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
  RecordedRun run;
  std::vector<OriginalRequest> originals;
  RecordedAnswer* readings[] = {&run.tokenExchange, &run.submission, &run.status};
  for (std::size_t i = 0; i < std::size(answers); ++i) {
    *readings[i] = describeAnswer(table, answers[i].title, answers[i].xml, originals);
  }
  const std::string transactionId = files::findIniValue(text, "Response", "TRANSACTIONID").value_or("");
  run.transactionId = transactionId;
  table.row(0, "TRANSACTIONID", transactionId.empty() ? "(empty)" : transactionId);
  const bool hasToken = !files::findIniValue(text, "Response", "TOKENEXCHANGEKEY").value_or("").empty();
  table.row(0, "TOKENEXCHANGEKEY", hasToken ? "(present)" : "(empty)");

  if (fullXml == FullXml::Include) {
    for (const Answer& answer : answers) {
      table.text().append("\n== ").append(answer.key).append(" ==\n");
      table.document(answer.xml);
    }
    for (const OriginalRequest& original : originals) {
      table.text().append("\n== original request of invoice #").append(codec::escapeControls(original.index)).append(" ==\n");
      table.document(original.text);
    }
  }
  return {table.text(), run};
}

}  // namespace app
