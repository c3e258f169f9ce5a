/*
 * Checks a parsed invoice against a schema that libxml2 compiles from files carried in the
 * program. The first check registers four input callbacks and parses a small entry schema; libxml2
 * then asks the callbacks for each import location, and they serve the bytes from
 * embeddedSchemaFiles(). The compiled schema is kept and shared by later checks, while each check
 * has its own validation context, whose error callback turns libxml2's errors into findings.
 */
#include "validation/embedded_schema.h"

#include <libxml/xmlIO.h>
#include <libxml/xmlschemas.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "validation/invoice_view.h"

namespace validation {
namespace {

// The schema files import each other by namespace alone; the entry schema
// names where each lies, under a scheme only the embedded files answer.
constexpr const char* kScheme = "embedded-invoice-schema:";
constexpr const char* kEntrySchema =
    R"(<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema">
  <xs:import namespace="http://schemas.nav.gov.hu/NTCA/1.0/common" schemaLocation="embedded-invoice-schema:common.xsd"/>
  <xs:import namespace="http://schemas.nav.gov.hu/OSA/3.0/base" schemaLocation="embedded-invoice-schema:invoiceBase.xsd"/>
  <xs:import namespace="http://schemas.nav.gov.hu/OSA/3.0/data" schemaLocation="embedded-invoice-schema:invoiceData.xsd"/>
</xs:schema>)";

// The read position of one opened file: `rest` is a view of the bytes not yet handed out, so
// nothing is copied on opening.
struct OpenFile {
  std::string_view rest;
};

// Strips the scheme and looks the remainder up by exact name: "embedded-invoice-schema:common.xsd"
// finds "common.xsd". Any other URI gives null, which leaves it to libxml2's other input handlers.
const EmbeddedFile* embeddedFile(const char* uri) {
  if (uri == nullptr || std::strncmp(uri, kScheme, std::strlen(kScheme)) != 0) return nullptr;
  const std::string_view name = uri + std::strlen(kScheme);
  for (const EmbeddedFile& file : embeddedSchemaFiles())
    if (file.name == name) return &file;
  return nullptr;
}

int matchEmbedded(const char* uri) { return embeddedFile(uri) != nullptr ? 1 : 0; }

// The OpenFile belongs to libxml2 until it calls closeEmbedded, which deletes it.
void* openEmbedded(const char* uri) {
  const EmbeddedFile* file = embeddedFile(uri);
  return file == nullptr ? nullptr : new OpenFile{file->bytes};
}

int readEmbedded(void* context, char* buffer, int length) {
  auto* file = static_cast<OpenFile*>(context);
  // A file of 10000 bytes read with a length of 4000 gives 4000, 4000, 2000, then 0, which libxml2
  // takes as the end.
  const std::size_t count = std::min(file->rest.size(), static_cast<std::size_t>(length));
  std::memcpy(buffer, file->rest.data(), count);
  file->rest.remove_prefix(count);
  return static_cast<int>(count);
}

int closeEmbedded(void* context) {
  delete static_cast<OpenFile*>(context);
  return 0;
}

struct SchemaDeleter {
  void operator()(xmlSchema* schema) const { xmlSchemaFree(schema); }
};
struct SchemaParserDeleter {
  void operator()(xmlSchemaParserCtxt* parser) const { xmlSchemaFreeParserCtxt(parser); }
};
struct ValidContextDeleter {
  void operator()(xmlSchemaValidCtxt* context) const { xmlSchemaFreeValidCtxt(context); }
};

// The compiled schema, made once for the process.
xmlSchema* invoiceSchema() {
  static const std::unique_ptr<xmlSchema, SchemaDeleter> schema = [] {
    // Must come before xmlSchemaParse, which opens the imported locations through these callbacks.
    xmlRegisterInputCallbacks(matchEmbedded, openEmbedded, readEmbedded, closeEmbedded);
    std::unique_ptr<xmlSchemaParserCtxt, SchemaParserDeleter> parser(
        xmlSchemaNewMemParserCtxt(kEntrySchema, static_cast<int>(std::strlen(kEntrySchema))));
    std::unique_ptr<xmlSchema, SchemaDeleter> compiled(parser ? xmlSchemaParse(parser.get()) : nullptr);
    if (!compiled) throw std::runtime_error("The built-in invoice schema does not load.");
    return compiled;
  }();
  return schema.get();
}

void keepViolation(void* userData, xmlError* error) {
  // Warnings are dropped here, because validateInvoice runs no rules once there is any finding.
  if (error == nullptr || error->level < XML_ERR_ERROR) return;
  std::string message = error->message != nullptr ? error->message : "the schema is not met";
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  const auto* node = static_cast<const xmlNode*>(error->node);
  auto* findings = static_cast<std::vector<Finding>*>(userData);
  findings->push_back({"SCHEMA_VIOLATION", Severity::Error, servicePath(node),
                       node != nullptr ? lineOf(node) : static_cast<long>(error->line),
                       "the invoice breaks the service's schema (invoiceData.xsd): " + message});
}

}  // namespace

std::vector<Finding> schemaViolations(xmlDoc* document) {
  std::vector<Finding> findings;
  // The context only borrows the shared schema; its deleter leaves the schema alone.
  std::unique_ptr<xmlSchemaValidCtxt, ValidContextDeleter> context(xmlSchemaNewValidCtxt(invoiceSchema()));
  if (!context) throw std::runtime_error("The schema validator is not available.");
  xmlSchemaSetValidStructuredErrors(context.get(), keepViolation, &findings);
  const int result = xmlSchemaValidateDoc(context.get(), document);
  // A nonzero result can also be an internal failure that reported nothing. The general finding
  // keeps the caller from taking an empty list for a valid invoice.
  if (result != 0 && findings.empty())
    findings.push_back({"SCHEMA_VIOLATION", Severity::Error, "", 0, "the invoice breaks the service's schema (invoiceData.xsd)"});
  return findings;
}

}  // namespace validation
