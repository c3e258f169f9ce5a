/*
 * Pulls two values out of an invoice's XML with libxml2's streaming reader, without building a
 * tree. One loop matches elements by namespace and local name, so the prefixes an invoice uses
 * make no difference. Input that breaks off or is malformed ends the loop, and whatever was found
 * by then is returned.
 */
#include "requests/invoice_identity.h"

#include <libxml/xmlreader.h>

#include <memory>

namespace requests {
namespace {

constexpr std::string_view kData = "http://schemas.nav.gov.hu/OSA/3.0/data";
constexpr std::string_view kBase = "http://schemas.nav.gov.hu/OSA/3.0/base";

struct ReaderDeleter {
  void operator()(xmlTextReader* reader) const { xmlFreeTextReader(reader); }
};
using XmlReader = std::unique_ptr<xmlTextReader, ReaderDeleter>;

std::string_view viewOf(const xmlChar* text) {
  return text == nullptr ? std::string_view() : std::string_view(reinterpret_cast<const char*>(text));
}

// The reader hands over an allocated string, so it is copied before it is freed; null, where there
// is no text, becomes an empty string through viewOf.
std::string textOfElement(xmlTextReader* reader) {
  xmlChar* text = xmlTextReaderReadString(reader);
  std::string value(viewOf(text));
  xmlFree(text);
  return value;
}

}  // namespace

InvoiceIdentity invoiceIdentityOf(std::string_view invoice) {
  InvoiceIdentity identity;
  XmlReader reader(xmlReaderForMemory(invoice.data(), static_cast<int>(invoice.size()), "invoice", nullptr,
                                      XML_PARSE_NONET));
  if (!reader) return identity;
  bool inSupplierTaxNumber = false;
  while (xmlTextReaderRead(reader.get()) == 1) {
    const int type = xmlTextReaderNodeType(reader.get());
    const std::string_view uri = viewOf(xmlTextReaderConstNamespaceUri(reader.get()));
    const std::string_view name = viewOf(xmlTextReaderConstLocalName(reader.get()));
    if (type == XML_READER_TYPE_END_ELEMENT && uri == kData && name == "supplierTaxNumber") {
      break;  // nothing after it is needed
    }
    if (type != XML_READER_TYPE_ELEMENT) continue;
    // Depth 1 is a direct child of the root, which is at depth 0; an invoiceNumber nested deeper
    // is passed over.
    if (uri == kData && name == "invoiceNumber" && xmlTextReaderDepth(reader.get()) == 1) {
      identity.number = textOfElement(reader.get());
    } else if (uri == kData && name == "supplierTaxNumber") {
      inSupplierTaxNumber = true;
    } else if (inSupplierTaxNumber && uri == kBase && name == "taxpayerId") {
      identity.supplierTaxNumber = textOfElement(reader.get());
      break;
    } else if (uri == kData && name == "customerInfo") {
      // Reached before a supplier's taxpayerId, the customer's details end the search and
      // supplierTaxNumber stays empty.
      break;
    }
  }
  return identity;
}

}  // namespace requests
