#include "app/answer_summary.h"

#include <libxml/tree.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "codec/base64.h"
#include "codec/control_characters.h"
#include "codec/gzip.h"
#include "codec/utf8.h"
#include "files/ini_reader.h"
#include "files/ini_text.h"
#include "requests/service_error_hints.h"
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
    line.append(codec::terminalText(label));
    if (!value.empty()) {
      const std::size_t width = 24;
      line.append(line.size() < width ? width - line.size() : 1, ' ');
      line.append(codec::terminalText(value));
    }
    text_.append(line).append("\n");
  }
  const std::string& text() const { return text_; }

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
// it), decoded from its Base64 text as it was parsed; uncompressed, where
// the service says so, only when it is shown.
struct OriginalRequest {
  std::string index;
  codec::GrowingBytes bytes;
  bool compressed = false;
};

// One answer's rows; returns how it reads. The original requests are
// read only when they are shown.
RecordedAnswer describeAnswer(Table& table, const char* title, std::string_view xml, FullXml fullXml,
                              std::vector<OriginalRequest>& originals) {
  RecordedAnswer recorded;
  if (xml.empty()) {
    table.row(0, title, "no answer");
    return recorded;
  }
  // The original requests, most of a status answer, stay out of the tree;
  // when they are shown, their text is decoded as the parser reads it.
  std::unordered_map<const xmlNode*, codec::Base64Decoder> kept;
  requests::SetAsideText originalRequests{"originalRequest", {}};
  if (fullXml == FullXml::Include) {
    originalRequests.keep = [&kept](const xmlNode* element, std::string_view text) { kept[element].write(text); };
  }
  requests::XmlDoc doc;
  try {
    doc = requests::parseLargeXml(xml, title, originalRequests);
  } catch (const requests::XmlTooComplex&) {
    table.row(0, title, "too complex to read: its tree would take more than four times its size");
    recorded.reading = AnswerReading::Unreadable;
    return recorded;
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
  if (const std::string_view hint = requests::serviceErrorHint(errorCode); !hint.empty()) {
    table.row(2, "check", hint);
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
    const xmlNode* original = childElement(r, ns.api, "originalRequest");
    if (original != nullptr && fullXml == FullXml::Include) {
      const auto text = kept.find(original);
      originals.push_back(
          {childText(r, ns.api, "index"), text == kept.end() ? codec::GrowingBytes() : std::move(text->second).finish(),
           compressed});
    }
    describeMessages(table, r, ns);
    recorded.invoiceStatuses.push_back(status);
  }
  describeMessages(table, root, ns);
  return recorded;
}

// An answer as text, decoded from its Base64 where that lies in the file's
// text (the bytes are shorter than their Base64), so that no copy of it is
// made; malformed UTF-8 is replaced in a copy, made only when there is any.
struct DecodedAnswer {
  std::string_view bytes;
  std::optional<std::string> replaced;
  std::string_view xml() const { return replaced ? std::string_view(*replaced) : bytes; }
};

DecodedAnswer decodedInPlace(std::string& text, std::optional<std::string_view> base64) {
  if (!base64 || base64->empty()) return {};
  char* start = text.data() + (base64->data() - text.data());
  const std::string_view bytes(start, codec::decodeBase64InPlace(start, base64->size()));
  if (codec::isValidUtf8(bytes)) return {bytes, std::nullopt};
  return {bytes, codec::sanitizeUtf8(bytes)};
}

// Writes a whole document with its control characters escaped (line breaks
// and tabs kept) and malformed UTF-8 replaced, a block at a time, so that
// no escaped copy of a whole answer or invoice is made. A block ends right
// after an ASCII character other than CR: neither a UTF-8 sequence, nor a
// control character, nor a CR LF is cut in two there.
void writeDocument(std::ostream& out, std::string_view text) {
  constexpr std::size_t kBlock = 256 * 1024;
  const auto cutsAfter = [](char c) { return static_cast<unsigned char>(c) < 0x80 && c != '\r'; };
  std::string escaped;
  char last = '\n';  // the heading's line end
  while (!text.empty()) {
    std::size_t end = std::min(kBlock, text.size());
    while (end < text.size() && !cutsAfter(text[end - 1])) ++end;
    const std::string_view block = text.substr(0, end);
    escaped.clear();
    if (codec::isValidUtf8(block)) {
      codec::appendEscapingControls(escaped, block, codec::LineBreaks::Keep);
    } else {
      codec::appendEscapingControls(escaped, codec::sanitizeUtf8(block), codec::LineBreaks::Keep);
    }
    out.write(escaped.data(), static_cast<std::streamsize>(escaped.size()));
    if (!escaped.empty()) last = escaped.back();
    text.remove_prefix(end);
  }
  if (last != '\n') out.put('\n');
}

// An original request as shown: uncompressed where it was sent so.
void writeOriginal(std::ostream& out, OriginalRequest& original) {
  out << "\n== original request of invoice #" << codec::terminalText(original.index) << " ==\n";
  codec::GrowingBytes bytes = std::move(original.bytes);  // freed once shown
  if (!original.compressed) {
    writeDocument(out, bytes.view());
  } else {
    const std::optional<std::string> plain = codec::gzipDecompress(bytes.view(), 256u * 1024 * 1024);
    bytes = codec::GrowingBytes();
    writeDocument(out, plain ? std::string_view(*plain) : "(compressed data that cannot be uncompressed)");
  }
}

// The result file's text as UTF-8: most files are, and are read where they
// lie; the others are decoded first.
std::string& utf8Of(std::string& resultFile, std::string& decoded) {
  const files::TextEncoding encoding = files::detectIniEncoding(resultFile);
  if (encoding == files::TextEncoding::Utf8) return resultFile;
  decoded = files::decodeIniText(resultFile).utf8;
  resultFile.clear();
  resultFile.shrink_to_fit();
  return decoded;
}

}  // namespace

RecordedRun showResults(std::string resultFile, FullXml fullXml, std::ostream& out) {
  std::string decoded;
  std::string& text = utf8Of(resultFile, decoded);
  struct Answer { const char* key; const char* title; };
  constexpr Answer answers[] = {
      {"TokenExchange", "Token exchange"},
      {"ToManageInvoice", "Invoice submission"},
      {"ToQueryInvoiceStatus", "Status query"},
  };
  // One pass over the file finds every value; each answer is decoded over
  // its Base64 text when its turn comes.
  const std::vector<std::optional<std::string_view>> values = files::findIniValues(
      text, "Response", {"TokenExchange", "ToManageInvoice", "ToQueryInvoiceStatus", "TRANSACTIONID", "TOKENEXCHANGEKEY"});
  Table table;
  RecordedRun run;
  std::vector<OriginalRequest> originals;
  RecordedAnswer* readings[] = {&run.tokenExchange, &run.submission, &run.status};
  std::vector<DecodedAnswer> decodedAnswers;
  for (std::size_t i = 0; i < std::size(answers); ++i) {
    decodedAnswers.push_back(decodedInPlace(text, values[i]));
    *readings[i] = describeAnswer(table, answers[i].title, decodedAnswers.back().xml(), fullXml, originals);
  }
  const std::string transactionId(values[3].value_or(""));
  run.transactionId = transactionId;
  table.row(0, "TRANSACTIONID", transactionId.empty() ? "(empty)" : transactionId);
  const bool hasToken = !values[4].value_or("").empty();
  table.row(0, "TOKENEXCHANGEKEY", hasToken ? "(present)" : "(empty)");
  out << table.text();

  if (fullXml == FullXml::Include) {
    for (std::size_t i = 0; i < std::size(answers); ++i) {
      out << "\n== " << answers[i].key << " ==\n";
      writeDocument(out, decodedAnswers[i].xml());
    }
    for (OriginalRequest& original : originals) writeOriginal(out, original);
  }
  return run;
}

AnswerSummary summarizeResults(std::string resultFile, FullXml fullXml) {
  std::ostringstream out;
  const RecordedRun run = showResults(std::move(resultFile), fullXml, out);
  return {std::move(out).str(), run};
}

}  // namespace app
