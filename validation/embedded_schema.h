#pragma once
// The service's invoice schema (InvoiceData of interface 3.0), built into
// the programs, and an invoice checked against it.
#include <libxml/tree.h>

#include <span>
#include <string_view>
#include <vector>

#include "validation/finding.h"

namespace validation {

// A schema file carried inside the program: its name and its bytes.
struct EmbeddedFile {
  std::string_view name;
  std::string_view bytes;
};

// The embedded files (made at build time from validation/schema-3.0).
std::span<const EmbeddedFile> embeddedSchemaFiles();

// Each place where the document breaks invoiceData.xsd, as a
// SCHEMA_VIOLATION finding with the element's path and line.
std::vector<Finding> schemaViolations(xmlDoc* document);

}  // namespace validation
