/*
 * Loads an XSD, parses the document from memory and validates it, gathering the messages in one
 * string, so that a test can compare the result with "" and show the reasons when it fails.
 */
#pragma once
// Validation of a document against the service's published schema.
#include <libxml/parser.h>
#include <libxml/xmlschemas.h>

#include <filesystem>
#include <string>

// Empty when the document is valid, else the validator's messages.
inline std::string schemaErrors(const std::filesystem::path& xsd, const std::string& document) {
  std::string errors;
  xmlSchemaParserCtxtPtr parser = xmlSchemaNewParserCtxt(xsd.string().c_str());
  xmlSchemaPtr schema = xmlSchemaParse(parser);
  if (schema == nullptr) return "schema " + xsd.string() + " does not load";
  xmlSchemaValidCtxtPtr valid = xmlSchemaNewValidCtxt(schema);
  // The lambda captures nothing, as a C callback must; the string reaches it through the context
  // pointer.
  xmlSchemaSetValidStructuredErrors(
      valid, [](void* out, xmlError* e) { *static_cast<std::string*>(out) += e->message; }, &errors);
  xmlDocPtr doc = xmlReadMemory(document.data(), static_cast<int>(document.size()), "request.xml", nullptr, XML_PARSE_NONET);
  // The fallback "invalid" keeps a failure without messages from reading as valid.
  if (doc == nullptr) errors = "not well-formed";
  else if (xmlSchemaValidateDoc(valid, doc) != 0 && errors.empty()) errors = "invalid";
  xmlFreeDoc(doc);
  xmlSchemaFreeValidCtxt(valid);
  xmlSchemaFree(schema);
  xmlSchemaFreeParserCtxt(parser);
  return errors;
}

