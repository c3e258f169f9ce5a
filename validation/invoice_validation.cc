#include "validation/invoice_validation.h"

#include <libxml/parser.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <memory>

#include "requests/xml_document.h"
#include "validation/child_index.h"
#include "validation/embedded_schema.h"
#include "validation/invoice_facts.h"

namespace validation {
namespace {

struct ParserDeleter {
  void operator()(xmlParserCtxt* ctxt) const { xmlFreeParserCtxt(ctxt); }
};

struct ParseErrors {
  std::vector<Finding> findings;
};

void keepParseError(void* userData, xmlError* error) {
  if (error == nullptr || error->level < XML_ERR_ERROR) return;
  auto* errors = static_cast<ParseErrors*>(userData);
  if (!errors->findings.empty()) return;  // later complaints follow from the first
  std::string message = error->message != nullptr ? error->message : "not well-formed";
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  errors->findings.push_back({"SCHEMA_VIOLATION", Severity::Error, "", error->line, "the file is not well-formed XML: " + message});
}

constexpr const char* kDoctypeRefused = "a document type declaration is not allowed in an invoice";

void refuseDoctype(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
  auto* ctxt = static_cast<xmlParserCtxt*>(ctx);
  ctxt->_private = const_cast<char*>(kDoctypeRefused);
  xmlStopParser(ctxt);
}

// The tree of a well-formed text, or the finding that tells why there is none.
requests::XmlDoc parseInvoice(std::string_view text, std::vector<Finding>& findings) {
  if (text.size() > static_cast<std::size_t>(INT_MAX)) {
    findings.push_back({"SCHEMA_VIOLATION", Severity::Error, "", 0, "the file is too large to be an invoice"});
    return nullptr;
  }
  requests::initXmlLibrary();
  std::unique_ptr<xmlParserCtxt, ParserDeleter> ctxt(xmlNewParserCtxt());
  if (!ctxt) throw std::runtime_error("The XML parser is not available.");
  ctxt->sax->internalSubset = refuseDoctype;
  ParseErrors errors;
  xmlSetStructuredErrorFunc(&errors, keepParseError);
  // Short texts (most values, the indentation) are kept within their
  // nodes: no allocation and no dictionary lookup for each.
  requests::XmlDoc doc(xmlCtxtReadMemory(ctxt.get(), text.data(), static_cast<int>(text.size()), "invoice", nullptr,
                                         XML_PARSE_NONET | XML_PARSE_BIG_LINES | XML_PARSE_HUGE | XML_PARSE_COMPACT));
  xmlSetStructuredErrorFunc(nullptr, nullptr);
  if (ctxt->_private != nullptr) {
    findings.push_back({"SCHEMA_VIOLATION", Severity::Error, "", static_cast<long>(ctxt->input != nullptr ? ctxt->input->line : 0),
                        kDoctypeRefused});
    return nullptr;
  }
  if (!doc || !errors.findings.empty()) {
    if (errors.findings.empty()) errors.findings.push_back({"SCHEMA_VIOLATION", Severity::Error, "", 0, "the file is not well-formed XML"});
    findings.insert(findings.end(), errors.findings.begin(), errors.findings.end());
    return nullptr;
  }
  return doc;
}

unsigned operationBit(Operation operation) {
  switch (operation) {
    case Operation::Create: return kCreate;
    case Operation::Modify: return kModify;
    case Operation::Storno: return kStorno;
  }
  return 0;
}

unsigned categoryBit(const std::string& category) {
  if (category == "NORMAL") return kNormal;
  if (category == "SIMPLIFIED") return kSimplified;
  if (category == "AGGREGATE") return kAggregate;
  return 0;
}

// The invoices of the document: the one under invoiceMain, or each of a
// batch modification's.
std::vector<const xmlNode*> invoicesOf(const xmlNode* root) {
  auto invoices = elementsAt(root, "invoiceMain/invoice");
  const auto batch = elementsAt(root, "invoiceMain/batchInvoice/invoice");
  invoices.insert(invoices.end(), batch.begin(), batch.end());
  return invoices;
}

void addFindings(const Rule& rule, const Hits& hits, Severity severity, std::vector<Finding>& findings) {
  for (const Hit& hit : hits)
    findings.push_back({std::string(rule.code), severity, servicePath(hit.at), lineOf(hit.at), hit.message});
}

void runRule(const Rule& rule, const InvoiceContext& context, Severity severity, std::vector<Finding>& findings) {
  Hits hits;
  rule.check(context, hits);
  addFindings(rule, hits, severity, findings);
}

bool overLines(const Rule& rule) { return rule.scope == Scope::Lines || rule.scope == Scope::FirstOfLines; }

// How many lines every rule of Scope::Lines or FirstOfLines is run over before the next
// ones: few enough that their elements stay in the cache from the first
// rule to the last, enough that what a rule reads of the invoice's head
// is read seldom.
constexpr std::size_t kLinesPerRun = 16;

// The hits of the rules of Scope::Lines and FirstOfLines that apply (`runs`, by their index
// in allRules()), each rule's in the order of the lines, from one pass over
// the invoice's lines: each run of lines is read by all of them in turn.
std::vector<Hits> lineHits(const InvoiceContext& invoice, const std::vector<std::size_t>& runs) {
  std::vector<Hits> hits(allRules().size());
  if (runs.empty()) return hits;
  InvoiceContext run = invoice;
  const auto lines = invoice.lines;
  for (std::size_t first = 0; first < lines.size(); first += kLinesPerRun) {
    run.lines = lines.subspan(first, std::min(kLinesPerRun, lines.size() - first));
    run.linesBefore = first;
    for (const std::size_t rule : runs) {
      const bool firstOnly = allRules()[rule].scope == Scope::FirstOfLines;
      if (firstOnly && !hits[rule].empty()) continue;
      allRules()[rule].check(run, hits[rule]);
      if (firstOnly && hits[rule].size() > 1) hits[rule].resize(1);
    }
  }
  return hits;
}

}  // namespace

std::vector<Finding> validateInvoice(std::string_view text, const ValidationRequest& request) {
  std::vector<Finding> findings;
  const requests::XmlDoc doc = parseInvoice(text, findings);
  if (!doc) return findings;
  findings = schemaViolations(doc.get());
  if (!findings.empty() || !request.rules) return findings;

  static const ValidationSettings defaults = defaultSettings();
  InvoiceContext context;
  context.root = xmlDocGetRootElement(doc.get());
  context.operation = request.operation;
  context.settings = request.settings != nullptr ? request.settings : &defaults;
  context.today = request.today;
  context.configTaxNumber = request.configTaxNumber;
  context.electronicHashSent = request.electronicHashSent;
  const ChildIndex children(context.root);
  const auto invoices = invoicesOf(context.root);
  const auto rules = allRules();
  std::vector<Severity> severities;  // each rule's, Off where it is not run
  for (const Rule& rule : rules) {
    const bool runs = (rule.operations & operationBit(request.operation)) != 0;
    severities.push_back(runs ? severityOf(*context.settings, rule.code, rule.severity) : Severity::Off);
  }
  std::vector<std::vector<const xmlNode*>> lines;
  std::vector<unsigned> categories;  // each invoice's category, as a bit of the rules' sets
  for (const xmlNode* invoice : invoices) {
    lines.push_back(elementsAt(invoice, "invoiceLines/line"));
    context.invoice = invoice;
    categories.push_back(categoryBit(categoryOf(context)));
  }
  std::vector<std::vector<Hits>> hitsOfLines;  // each invoice's hits of the rules run over its lines
  for (std::size_t i = 0; i < invoices.size(); ++i) {
    std::vector<std::size_t> runs;
    for (std::size_t r = 0; r < rules.size(); ++r)
      if (overLines(rules[r]) && severities[r] != Severity::Off && (rules[r].categories & categories[i]) != 0)
        runs.push_back(r);
    context.invoice = invoices[i];
    context.lines = lines[i];
    hitsOfLines.push_back(lineHits(context, runs));
  }
  for (std::size_t r = 0; r < rules.size(); ++r) {
    const Rule& rule = rules[r];
    const Severity severity = severities[r];
    if (severity == Severity::Off) continue;
    if (rule.scope == Scope::Document) {
      context.invoice = invoices.empty() ? nullptr : invoices.front();
      context.lines = invoices.empty() ? std::span<const xmlNode* const>{} : std::span<const xmlNode* const>(lines.front());
      runRule(rule, context, severity, findings);
      continue;
    }
    for (std::size_t i = 0; i < invoices.size(); ++i) {
      if ((rule.categories & categories[i]) == 0) continue;
      if (overLines(rule)) {
        addFindings(rule, hitsOfLines[i][r], severity, findings);
        continue;
      }
      context.invoice = invoices[i];
      context.lines = lines[i];
      runRule(rule, context, severity, findings);
    }
  }
  return findings;
}

std::string dateText(const std::tm& day) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", day.tm_year + 1900, day.tm_mon + 1, day.tm_mday);
  return text;
}

bool hasError(const std::vector<Finding>& findings) {
  for (const Finding& finding : findings)
    if (finding.severity == Severity::Error) return true;
  return false;
}

}  // namespace validation
