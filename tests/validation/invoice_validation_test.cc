// The service's validations run locally: fault-planted invoices (each a
// small edit of one of the service's own samples) and the code the service
// gives for that fault by its published rules; the samples themselves;
// validation.ini.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "requests/xml_document.h"
#include "state/run_refusal.h"
#include "validation/findings_output.h"
#include "validation/invoice_validation.h"

namespace {

using validation::Finding;
using validation::Operation;
using validation::Severity;

// SOURCE_DIR is a macro that must come from the build. The samples are looked for beside the
// source directory, not inside it, so a checkout of this project alone has none, and the tests
// that need them skip themselves.
const std::filesystem::path kSamples = std::filesystem::path(SOURCE_DIR) / ".." / "shared" / "service-samples-3.0" / "data";

// Binary mode keeps the line ends exactly as stored, which matters because the tests count
// newlines and compare the count with the line numbers in the findings. A file that can't be
// opened gives an empty string and no error here; in planted() the failed parse then reports it.
std::string readText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// This is a macro and not a function because GTEST_SKIP returns from the function it stands in:
// inside a helper it would leave only the helper, and the test would run on. It belongs at the top
// of a test body, before the first read of a sample. Tests that build their input from other text
// do without it.
#define SKIP_WITHOUT_SAMPLES() \
  if (!std::filesystem::exists(kSamples)) GTEST_SKIP() << "../shared/service-samples-3.0 is absent: the samples are not checked"

// Remove ignores the value given with it. Replace is Before followed by Remove, so the fragment
// ends up exactly where the node was. Set and Rename keep the node itself and change only its
// content or its name.
enum class Edit { Set, Remove, Rename, Before, Replace };

// One fault: in the sample, the nodes that the XPath selects (prefixes d:
// data, b: base) are given a new text, removed, renamed, or given an XML
// fragment (in the sample's own prefixes) before them or in their place;
// where a second XPath is given, its nodes are given its text as well.
struct Fault {
  // A file name under kSamples, not a path. The sample is read from disk again for every fault, so
  // edits never add up from one row to the next.
  const char* sample;
  // It must select at least one node, or the test fails. All the nodes it selects get the same
  // edit: "//d:invoiceLines/d:line[1]/d:quantity" touches one line, while
  // "//d:lineProductFeeContent" touches that element wherever it occurs.
  const char* xpath;
  Edit edit;
  // What it holds depends on the edit: text for Set, an element's local name for Rename, and an
  // XML fragment for Before and Replace. Rows that remove nodes pass an empty string, which is not
  // read.
  const char* value;
  // The operation is not written in the invoice, so it is part of the fault. The same text can be
  // right for one operation and wrong for another.
  Operation operation;
  const char* code;  // the service's code for it
  // Optional, so most rows end at the code. This second edit is always a Set and runs after the
  // first, so its XPath sees the tree as the first edit left it and can reach nodes the first one
  // renamed or put in.
  const char* alsoXpath = nullptr;
  const char* alsoText = nullptr;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Fault.
// Without it a failing parameter would be printed as a dump of the struct's raw bytes, which tells
// nothing about the row.
void PrintTo(const Fault& fault, std::ostream* out) { *out << fault.code << " from " << fault.sample << " " << fault.xpath; }

// The fragment, parsed where the node stands, put before it.
void insertBefore(xmlNode* node, const char* fragment) {
  // Stays null when the parser returns no nodes. The loop below then does nothing, and the
  // expectation on the parse result is what reports the bad fragment.
  xmlNode* list = nullptr;
  // Parsing in the parent's context lets the fragment use the namespaces in scope there: an
  // unprefixed name falls into the sample's default namespace, and "base:" resolves if the sample
  // declares it. Parsed on its own, the fragment would have elements in no namespace, which the
  // schema and the d: and b: paths would not recognise. The length is in bytes, as the fragments
  // hold accented UTF-8 letters.
  const auto parsed = xmlParseInNodeContext(node->parent, fragment, static_cast<int>(std::strlen(fragment)), XML_PARSE_NONET, &list);
  EXPECT_EQ(parsed, XML_ERR_OK) << fragment;
  // The parser returns a chain of siblings. The next pointer is read first because
  // xmlAddPrevSibling takes the node out of that chain and links it to its new neighbours. Each
  // node goes directly before the same target, so the order is kept: a fragment with A and then B
  // gives A, B, target.
  while (list != nullptr) {
    xmlNode* next = list->next;
    xmlAddPrevSibling(node, list);
    list = next;
  }
}

// Applies one edit to all the nodes an XPath selects. The pointers are copied into a vector, the
// XPath result is freed, and only then is the tree changed. With Remove or Replace the selection
// must not hold both a node and one of its descendants, since freeing the outer node frees the
// inner one too.
void edit(xmlXPathContextPtr context, const char* xpath, Edit edit, const char* value) {
  // The selection is let go of before a node is freed: it reads its nodes.
  std::vector<xmlNode*> nodes;
  // Null when the expression can't be evaluated, while an expression that matches nothing may give
  // an object with no node set. Both leave the vector empty and end in the same expectation below.
  xmlXPathObjectPtr found = xmlXPathEvalExpression(BAD_CAST xpath, context);
  if (found != nullptr && found->nodesetval != nullptr)
    nodes.assign(found->nodesetval->nodeTab, found->nodesetval->nodeTab + found->nodesetval->nodeNr);
  xmlXPathFreeObject(found);
  // Without this, an XPath that no longer fits its sample would leave the invoice unchanged, and a
  // failure further on would look like a fault of the validation instead of the row.
  EXPECT_FALSE(nodes.empty()) << xpath;
  for (xmlNode* node : nodes) {
    // xmlNodeSetContent drops the node's children and takes the text as XML content, so a value
    // with an ampersand or an angle bracket would have to be escaped in the table.
    if (edit == Edit::Set) xmlNodeSetContent(node, BAD_CAST value);
    // Only the local name changes. The namespace and the children stay, so renaming vatPercentage
    // to vatContent keeps the rate inside it, and renaming vatExemption to vatOutOfScope keeps its
    // case and reason.
    if (edit == Edit::Rename) xmlNodeSetName(node, BAD_CAST value);
    // For Replace this has to come before the removal below, because the node is the anchor that
    // gives both the parent to parse in and the place to insert at.
    if (edit == Edit::Before || edit == Edit::Replace) insertBefore(node, value);
    if (edit == Edit::Remove || edit == Edit::Replace) {
      // xmlFreeNode frees the node with its children but does not detach it. Without the unlink,
      // the parent and the siblings would keep pointers to freed memory, and writing the document
      // out would follow them.
      xmlUnlinkNode(node);
      xmlFreeNode(node);
    }
  }
}

// The sample with the edit made, as text.
std::string planted(const Fault& fault) {
  // Done before the first libxml2 call here, since this helper uses the parser directly and may
  // run before the validation code has had a chance to.
  requests::initXmlLibrary();
  const std::string text = readText(kSamples / fault.sample);
  // XML_PARSE_NONET keeps the parser off the network, so a test can't depend on a remote resource.
  // The name "sample" stands in for a file name in the parser's messages.
  requests::XmlDoc doc(xmlReadMemory(text.data(), static_cast<int>(text.size()), "sample", nullptr, XML_PARSE_NONET));
  EXPECT_TRUE(doc) << fault.sample;
  xmlXPathContextPtr context = xmlXPathNewContext(doc.get());
  // XPath 1.0 does not apply a document's default namespace to unprefixed names, so "//line" would
  // match nothing in the samples. These two prefixes belong to the expressions only and need not
  // match the prefixes the samples use.
  xmlXPathRegisterNs(context, BAD_CAST "d", BAD_CAST "http://schemas.nav.gov.hu/OSA/3.0/data");
  xmlXPathRegisterNs(context, BAD_CAST "b", BAD_CAST "http://schemas.nav.gov.hu/OSA/3.0/base");
  edit(context, fault.xpath, fault.edit, fault.value);
  if (fault.alsoXpath != nullptr) edit(context, fault.alsoXpath, Edit::Set, fault.alsoText);
  xmlXPathFreeContext(context);
  xmlChar* bytes = nullptr;
  int size = 0;
  // The tree is turned back into text because validateInvoice takes text. Line numbers in the
  // findings therefore refer to this string and not to the sample on disk, and a test that checks
  // a line has to count in the returned text.
  xmlDocDumpMemory(doc.get(), &bytes, &size);
  std::string result(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size));
  // The buffer was allocated by libxml2 and must go back through xmlFree. The bytes are copied
  // into the result first, so nothing points into it afterwards.
  xmlFree(bytes);
  return result;
}

// Used only in failure messages. One finding gives one text line with severity, code, path, line
// number and message, so a failing test shows what was found in place of the expected code.
std::string codesOf(const std::vector<Finding>& findings) {
  std::string codes;
  for (const Finding& finding : findings)
    codes += std::string(validation::severityName(finding.severity)) + " " + finding.code + " at " + finding.path + ":" +
             std::to_string(finding.line) + " " + finding.message + "\n";
  return codes;
}

// Looks at the code alone, not at severity, place or number of hits. An edit often breaks several
// rules at once, and the tests that use this care about one of them.
bool hasCode(const std::vector<Finding>& findings, std::string_view code) {
  for (const Finding& finding : findings)
    if (finding.code == code) return true;
  return false;
}

// The samples the table starts from. Which one a row uses matters: a rule about simplified amounts
// needs an invoice that has them, and a rule about takeover needs a line with a product fee
// clause.
constexpr const char* kNormal = "belfoldi-termekertekesites.xml";
constexpr const char* kSimplified = "belfoldi-egyszerusitett-szamla.xml";
constexpr const char* kPrivate = "belfoldi-termekertekesites-maganszemelynek.xml";
constexpr const char* kForeign = "belfoldi-devizas-szamla.xml";
constexpr const char* kModification = "modositas-es-ervenytelenites-1.xml";
constexpr const char* kBatch = "tobb-szamla-modositasa-egy-okirattal.xml";
constexpr const char* kAggregate = "gyujtoszamla-1.xml";
constexpr const char* kVatGroups = "belfoldi-termekertekesites-afa-csoportok-kozott.xml";
constexpr const char* kCommunity = "tagorszagi-devizas-szamla.xml";
constexpr const char* kThirdState = "harmadik-orszagbeli-devizas-szamla.xml";
constexpr const char* kNewVehicle = "uj-kozlekedesi-eszkoz-export.xml";
constexpr const char* kVatKinds = "belfoldi-ertekesites-tobb-afa-tipus.xml";
constexpr const char* kProductFee = "termekdijas-szamla.xml";
// Kept to one letter so that a table row stays readable. For the modification and batch samples M
// is the operation that fits, so a row that pairs them with C plants its fault by the operation
// itself.
constexpr Operation C = Operation::Create;
constexpr Operation M = Operation::Modify;

// A fiscal representative whose name is the supplier's, with a VAT code, a
// country and a supplier's county code that do not go with one.
constexpr const char* kFiscalRepresentative =
    "<fiscalRepresentativeInfo><fiscalRepresentativeTaxNumber><base:taxpayerId>88888888</base:taxpayerId>"
    "<base:vatCode>3</base:vatCode><base:countyCode>41</base:countyCode></fiscalRepresentativeTaxNumber>"
    "<fiscalRepresentativeName>Értékesítő Kft</fiscalRepresentativeName><fiscalRepresentativeAddress>"
    "<base:simpleAddress><base:countryCode>DE</base:countryCode><base:postalCode>10115</base:postalCode>"
    "<base:city>Berlin</base:city><base:additionalAddressDetail>Hauptstraße 1</base:additionalAddressDetail>"
    "</base:simpleAddress></fiscalRepresentativeAddress></fiscalRepresentativeInfo>";
// The product fee's payer, with the VAT code 4.
constexpr const char* kFeePayer =
    "<productChargeSum>25935.00</productChargeSum><paymentEvidenceDocumentData><evidenceDocumentNo>B-1</evidenceDocumentNo>"
    "<evidenceDocumentDate>2021-05-10</evidenceDocumentDate><obligatedName>Kötelezett Kft</obligatedName>"
    "<obligatedAddress><base:simpleAddress><base:countryCode>HU</base:countryCode><base:postalCode>1234</base:postalCode>"
    "<base:city>Budapest</base:city><base:additionalAddressDetail>Fő utca 1</base:additionalAddressDetail>"
    "</base:simpleAddress></obligatedAddress><obligatedTaxNumber><base:taxpayerId>88888888</base:taxpayerId>"
    "<base:vatCode>4</base:vatCode></obligatedTaxNumber></paymentEvidenceDocumentData>";
// VAT in a line that should carry none.
constexpr const char* kLineVat = "<lineVatData><lineVatAmount>0</lineVatAmount><lineVatAmountHUF>100</lineVatAmountHUF></lineVatData>";
// Takes the place of a rate or exemption in a summary row. The lines are left as they are, so the
// summary claims a mismatch mark that the edit gave to no line.
constexpr const char* kMismatchMark =
    "<vatAmountMismatch><vatRate>0.27</vatRate><case>REFUNDABLE_VAT</case></vatAmountMismatch>";
// In the product fee sample, the line that takes the fee obligation over:
// its ground and its fee codes' kind.
constexpr const char* kTakeover = "//d:line/d:productFeeClause//d:takeoverReason";
// The predicate picks lines by the presence of a productFeeClause. It still matches after a row
// has replaced that clause with kDeclaration, because the replacement carries the same element
// name; a fragment with another name would leave this second edit without nodes.
constexpr const char* kTakeoverCategory = "//d:line[d:productFeeClause]/d:lineProductFeeContent//d:productCodeCategory";
constexpr const char* kDeclaration =
    "<productFeeClause><customerDeclaration><productStream>PACKAGING</productStream>"
    "<productFeeWeight>10</productFeeWeight></customerDeclaration></productFeeClause>";

// One row is one test, and it passes when its code is among the findings, whatever else is found.
// An edit that breaks several rules is repeated once per code, as with kFiscalRepresentative.
// Where an invoice number is set to "X" with C, the number is a harmless filler and the operation
// is the fault. Dates are judged against 2021-12-31: a delivery on 2027-05-10 gives the blocking
// INVOICE_DELIVERY_DATE_LATE, while 2022-06-20 gives only the warning.
const Fault kFaults[] = {
    // Not the schema.
    {kNormal, "//d:invoiceLines/d:line[1]/d:lineNumber", Edit::Set, "x", C, "SCHEMA_VIOLATION"},
    // Blocking rules of the document.
    {kNormal, "/d:InvoiceData/d:invoiceNumber", Edit::Set, "2021/000123 ", C, "INVALID_INVOICE_NUMBER"},
    {kNormal, "/d:InvoiceData/d:invoiceIssueDate", Edit::Set, "2099-01-01", C, "INVOICE_ISSUE_DATE_LATE"},
    {kNormal, "//d:invoiceDetail/d:invoiceDeliveryDate", Edit::Set, "2027-05-10", C, "INVOICE_DELIVERY_DATE_LATE"},
    {kNormal, "//d:invoiceLines/d:line[2]/d:lineNumber", Edit::Set, "3", C, "LINE_NUMBER_NOT_SEQUENTIAL"},
    {kNormal, "//d:invoiceHead/d:customerInfo", Edit::Remove, "", C, "CUSTOMER_INFO_MISSING"},
    {kNormal, "//d:customerInfo/d:customerName", Edit::Remove, "", C, "CUSTOMER_DATA_EXPECTED"},
    {kNormal, "//d:customerInfo/d:customerVatData", Edit::Remove, "", C, "MISSING_CUSTOMER_DOMESTIC_TAXNUMBER"},
    {kNormal, "//d:customerInfo/d:customerVatStatus", Edit::Set, "PRIVATE_PERSON", C, "CUSTOMER_DATA_NOT_EXPECTED"},
    {kNormal, "//d:invoiceLines/d:line[1]/d:quantity", Edit::Remove, "", C, "MANDATORY_LINE_CONTENT_MISSING"},
    {kNormal, "//d:invoiceLines/d:line[1]//d:vatPercentage", Edit::Set, "0.26", C, "INVALID_VAT_DATA"},
    {kNormal, "//d:invoiceLines/d:line[1]//d:vatPercentage", Edit::Set, "0.25", C, "INVALID_VAT_DATA"},
    {kNormal, "//d:invoiceLines/d:line[1]//d:vatPercentage", Edit::Rename, "vatContent", C, "INVALID_LINE_VAT_RATE_NORMAL"},
    {kNormal, "//d:summaryByVatRate[1]/d:vatRate/d:vatPercentage", Edit::Rename, "vatContent", C,
     "INVALID_SUMMARY_VAT_RATE_NORMAL"},
    {kSimplified, "//d:invoiceCategory", Edit::Set, "NORMAL", C, "LINE_SUMMARY_TYPE_MISMATCH_LINE_SIMPLIFIED"},
    {kSimplified, "//d:invoiceCategory", Edit::Set, "NORMAL", C, "LINE_SUMMARY_TYPE_MISMATCH_SUMMARY_SIMPLIFIED"},
    {kNormal, "//d:invoiceCategory", Edit::Set, "SIMPLIFIED", C, "LINE_SUMMARY_TYPE_MISMATCH_LINE_NORMAL"},
    {kNormal, "//d:invoiceCategory", Edit::Set, "SIMPLIFIED", C, "LINE_SUMMARY_TYPE_MISMATCH_SUMMARY_NORMAL"},
    {kSimplified, "//d:invoiceLines/d:line[1]//d:vatContent", Edit::Set, "0.2", C, "INVALID_VAT_DATA"},
    {kSimplified, "//d:invoiceLines/d:line[1]//d:vatContent", Edit::Rename, "vatPercentage", C,
     "INVALID_LINE_VAT_RATE_SIMPLIFIED"},
    {kNormal, "/d:InvoiceData/d:completenessIndicator", Edit::Set, "true", C, "INVOICE_APPEARANCE_MISMATCH"},
    {kPrivate, "/d:InvoiceData/d:completenessIndicator", Edit::Set, "true", C,
     "INVOICE_COMPLETENESS_PRIVATE_PERSON_INDICATOR_MISMATCH"},
    // References and line modifications.
    {kModification, "//d:invoiceReference", Edit::Remove, "", M, "INVOICE_REFERENCE_EXPECTED"},
    {kModification, "//d:invoiceLines/d:line/d:lineModificationReference", Edit::Remove, "", M, "LINE_MODIFICATION_EXPECTED"},
    {kModification, "//d:lineModificationReference/d:lineOperation", Edit::Set, "MODIFY", M, "INVALID_LINE_OPERATION"},
    {kModification, "/d:InvoiceData/d:invoiceNumber", Edit::Set, "X", C, "INVOICE_REFERENCE_NOT_EXPECTED"},
    {kModification, "/d:InvoiceData/d:invoiceNumber", Edit::Set, "X", C, "LINE_MODIFICATION_NOT_EXPECTED"},
    {kBatch, "//d:batchInvoice[1]/d:batchIndex", Edit::Set, "2", M, "BATCH_INDEX_NOT_SEQUENTIAL"},
    {kBatch, "//d:batchInvoice[2]", Edit::Remove, "", M, "BATCH_INDEX_NOT_SEQUENTIAL"},
    {kBatch, "//d:batchInvoice[position() > 1]", Edit::Remove, "", M, "BATCH_INVOICE_CARDINALITY_ERROR"},
    {kBatch, "/d:InvoiceData/d:invoiceNumber", Edit::Set, "X", C, "CREATE_WITH_BATCH_INVOICE_FOUND"},
    {kBatch, "//d:batchInvoice[2]//d:customerTaxNumber/b:taxpayerId", Edit::Set, "11111111", M, "CUSTOMER_NOT_IDENTICAL"},
    // Warnings of the arithmetic, beyond the service's tolerance.
    {kNormal, "//d:invoiceLines/d:line[1]//d:lineNetAmount", Edit::Set, "590000.00", C,
     "INCORRECT_LINE_CALCULATION_NET_AMOUNT"},
    {kNormal, "//d:invoiceLines/d:line[1]//d:lineNetAmountHUF", Edit::Set, "590000.00", C,
     "INCORRECT_LINE_CALCULATION_LINE_NET_AMOUNT_HUF"},
    {kForeign, "//d:invoiceLines/d:line[1]/d:unitPriceHUF", Edit::Set, "1.00", C,
     "INCORRECT_LINE_CALCULATION_LINE_UNIT_PRICE_HUF"},
    {kNormal, "//d:invoiceLines/d:line[1]//d:lineGrossAmountNormalHUF", Edit::Set, "640000.00", C,
     "INCORRECT_LINE_CALCULATION_LINE_GROSS_AMOUNT_NORMAL_SUM"},
    {kNormal, "//d:summaryNormal/d:invoiceNetAmount", Edit::Set, "1.00", C, "INCORRECT_SUMMARY_CALCULATION_INVOICE_NET_AMOUNT"},
    {kNormal, "//d:summaryGrossData/d:invoiceGrossAmount", Edit::Set, "1.00", C,
     "INCORRECT_SUMMARY_CALCULATION_INVOICE_GROSS_AMOUNT_SUMMARY"},
    {kNormal, "//d:summaryByVatRate[1]//d:vatRateVatAmount", Edit::Set, "1.00", C,
     "INCORRECT_SUMMARY_CALCULATION_VAT_RATE_VAT_AMOUNT_SUMMARY"},
    {kSimplified, "//d:summaryGrossData/d:invoiceGrossAmount", Edit::Set, "1.00", C,
     "INCORRECT_SUMMARY_CALCULATION_INVOICE_GROSS_AMOUNT_LINE"},
    // Warnings of the head and the dates.
    {kForeign, "//d:invoiceDetail/d:exchangeRate", Edit::Set, "1", C, "INCORRECT_HEAD_DATA_EXCHANGE_RATE_1"},
    {kNormal, "//d:invoiceDetail/d:exchangeRate", Edit::Set, "2", C, "INCORRECT_HEAD_DATA_CURRENCY_CODE_HUF"},
    {kNormal, "//d:customerTaxNumber/b:taxpayerId", Edit::Set, "99999999", C, "SUPPLIER_CUSTOMER_MATCH_TAXPAYER"},
    {kNormal, "//d:invoiceDetail/d:invoiceDeliveryDate", Edit::Set, "2022-06-20", C, "INCORRECT_DATE_INVOICE_DELIVERY_DATE_LATE"},
    {kAggregate, "//d:invoiceDetail/d:invoiceDeliveryDate", Edit::Set, "2021-01-01", C,
     "INCORRECT_DATE_AGGREGATE_INVOICE_DELIVERY_DATE"},
    // Warnings of the head's parties and tax numbers.
    {kNormal, "//d:invoiceHead/d:invoiceDetail", Edit::Before, kFiscalRepresentative, C, "SUPPLIER_FISCAL_MATCH_NAME"},
    {kNormal, "//d:invoiceHead/d:invoiceDetail", Edit::Before, kFiscalRepresentative, C,
     "INCORRECT_HEAD_DATA_FISCALREPRESENTATIVE"},
    {kNormal, "//d:invoiceHead/d:invoiceDetail", Edit::Before, kFiscalRepresentative, C,
     "INCORRECT_VAT_CODE_FISCALREPRESENTATIVE"},
    {kNormal, "//d:invoiceHead/d:invoiceDetail", Edit::Before, kFiscalRepresentative, C,
     "INCORRECT_COUNTRY_CODE_FISCALREPRESENTATIVEADDRESS"},
    {kNormal, "//d:supplierTaxNumber/b:vatCode", Edit::Set, "4", C, "INCORRECT_VAT_CODE_SUPPLIER"},
    {kVatGroups, "//d:supplierInfo/d:groupMemberTaxNumber", Edit::Remove, "", C,
     "INCORRECT_VAT_CODE_SUPPLIER_GROUPMEMBER_MISSING"},
    {kVatGroups, "//d:customerTaxNumber/d:groupMemberTaxNumber/b:taxpayerId", Edit::Set, "17712345", C,
     "INCORRECT_HEAD_DATA_CUSTOMER_GROUPMEMBER_TAXNUMBER"},
    {kProductFee, "//d:productFeeSummary/d:productChargeSum", Edit::Replace, kFeePayer, C,
     "INCORRECT_VAT_CODE_TAXNUMBEROFOBLIGATOR"},
    {kCommunity, "//d:supplierInfo/d:communityVatNumber", Edit::Set, "HU12345678", C,
     "INCORRECT_HEAD_DATA_SUPPLIER_COMMUNITY_VAT_NUMBER"},
    {kModification, "/d:InvoiceData/d:invoiceNumber", Edit::Set, "ZZZ000001", M, "INCORRECT_HEAD_DATA_MOD_REF_INVOICE_NUMBER"},
    {kAggregate, "//d:invoiceDetail/d:periodicalSettlement", Edit::Set, "false", C, "INCORRECT_HEAD_DATA_PERIODICAL_SETTLEMENT"},
    {kModification, "//d:invoiceReference/d:modificationIndex", Edit::Set, "1001", M,
     "INCONSISTENT_MODIFICATION_DATA_MODIFICATIONINDEX_UNREAL"},
    {kForeign, "//d:invoiceDetail/d:exchangeRate", Edit::Set, "3.10", C, "INCORRECT_HEAD_DATA_EXCHANGERATE_EXTREME"},
    // Warnings of the lines' data and VAT marks.
    {kNormal, "//d:invoiceLines/d:line[1]/d:unitOfMeasure", Edit::Set, "OWN", C, "INCORRECT_LINE_DATA_UOM_INCOMPLETE"},
    {kSimplified, "//d:invoiceCategory", Edit::Set, "NORMAL", C, "INCORRECT_LINE_DATA_LINE_AMOUNTS_SIMPLIFIED_NOT_ALLOWED"},
    {kAggregate, "//d:invoiceCategory", Edit::Set, "NORMAL", C, "INCORRECT_LINE_DATA_AGGREGATE_INVOICE_LINE_DATA"},
    {kCommunity, "//d:customerVatStatus", Edit::Set, "DOMESTIC", C, "INCORRECT_LINE_DATA_VAT_STATUS_VAT_DATA_MISMATCH_KBAET"},
    {kSimplified, "//d:lineAmountsSimplified//d:case", Edit::Set, "KBAET", C,
     "INCORRECT_LINE_DATA_VAT_STATUS_VAT_DATA_MISMATCH_KBAET_SIMPLIFIED"},
    {kNewVehicle, "//d:customerVatStatus", Edit::Set, "DOMESTIC", C, "INCORRECT_LINE_DATA_VAT_STATUS_VAT_DATA_MISMATCH_KBAUK"},
    {kSimplified, "//d:lineAmountsSimplified//d:case", Edit::Set, "KBAUK", C,
     "INCORRECT_LINE_DATA_VAT_STATUS_VAT_DATA_MISMATCH_KBAUK_SIMPLIFIED"},
    {kVatKinds, "//d:lineAmountsNormal//d:vatOutOfScope/d:case", Edit::Set, "EUFAD37", C,
     "INCORRECT_LINE_DATA_VAT_STATUS_VAT_DATA_MISMATCH_EUFAD37"},
    {kVatKinds, "//d:lineAmountsNormal//d:vatOutOfScope/d:case", Edit::Set, "EUFADE", C,
     "INCORRECT_LINE_DATA_VAT_STATUS_VAT_DATA_MISMATCH_EUFADE"},
    {kCommunity, "//d:customerVatData/d:communityVatNumber", Edit::Rename, "thirdStateTaxId", C,
     "INCORRECT_LINE_DATA_VAT_DATA_MISMATCH_KBAET"},
    {kSimplified, "//d:lineAmountsSimplified//d:case", Edit::Set, "KBAET", C,
     "INCORRECT_LINE_DATA_VAT_DATA_MISMATCH_KBAET_SIMPLIFIED"},
    {kNewVehicle, "//d:customerVatData/d:communityVatNumber", Edit::Rename, "thirdStateTaxId", C,
     "INCORRECT_LINE_DATA_VAT_DATA_MISMATCH_KBAUK"},
    {kSimplified, "//d:lineAmountsSimplified//d:case", Edit::Set, "KBAUK", C,
     "INCORRECT_LINE_DATA_VAT_DATA_MISMATCH_KBAUK_SIMPLIFIED"},
    {kCommunity, "//d:lineAmountsNormal//d:case", Edit::Set, "EAM", C, "INCORRECT_LINE_DATA_VAT_DATA_MISMATCH_EAM"},
    {kSimplified, "//d:customerVatData/d:customerTaxNumber", Edit::Replace,
     "<communityVatNumber>DE888888888</communityVatNumber>", C, "INCORRECT_LINE_DATA_VAT_DATA_MISMATCH_EAM_SIMPLIFIED",
     "//d:lineAmountsSimplified//d:case", "EAM"},
    {kVatKinds, "//d:lineAmountsNormal//d:vatOutOfScope/d:case", Edit::Set, "EUFAD37", C,
     "INCORRECT_LINE_DATA_VAT_DATA_MISMATCH_EUFAD37"},
    {kThirdState, "//d:lineAmountsNormal//d:vatExemption", Edit::Rename, "vatOutOfScope", C,
     "INCORRECT_LINE_DATA_VAT_DATA_MISMATCH_EUFADE", "//d:lineAmountsNormal//d:case", "EUFADE"},
    {kThirdState, "//d:lineAmountsNormal//d:vatExemption", Edit::Rename, "vatOutOfScope", C,
     "INCORRECT_LINE_DATA_VAT_DATA_MISMATCH_EUE", "//d:lineAmountsNormal//d:case", "EUE"},
    {kVatKinds, "//d:lineAmountsNormal[d:lineVatRate/d:vatExemption]/d:lineGrossAmountData", Edit::Before, kLineVat, C,
     "INCORRECT_LINE_DATA_VAT_EXEMPTION_NORMAL"},
    {kVatKinds, "//d:lineAmountsNormal[d:lineVatRate/d:vatOutOfScope]/d:lineGrossAmountData", Edit::Before, kLineVat, C,
     "INCORRECT_LINE_DATA_VAT_OUT_OF_SCOPE_NORMAL"},
    {kVatKinds, "//d:lineAmountsNormal[d:lineVatRate/d:vatDomesticReverseCharge]/d:lineGrossAmountData", Edit::Before,
     kLineVat, C, "INCORRECT_LINE_DATA_VAT_DOMESTIC_REVERSE_CHARGE_NORMAL"},
    {kVatKinds, "//d:lineAmountsNormal[d:lineVatRate/d:marginSchemeIndicator]/d:lineGrossAmountData", Edit::Before,
     kLineVat, C, "INCORRECT_LINE_DATA_MARGIN_SCHEME_INDICATOR_NORMAL"},
    {kVatKinds, "//d:customerVatStatus", Edit::Set, "OTHER", C, "INCORRECT_LINE_DATA_VAT_DOMESTIC_REVERSE_CHARGE"},
    // Warnings of the summary's VAT marks against the lines'.
    {kNormal, "//d:summaryByVatRate[1]/d:vatRate/d:vatPercentage", Edit::Set, "0.18", C, "INCORRECT_SUMMARY_DATA_VAT_PERCENTAGE"},
    {kVatKinds, "//d:summaryByVatRate/d:vatRate/d:vatExemption/d:case", Edit::Set, "AAM", C,
     "INCORRECT_SUMMARY_DATA_VAT_EXEMPTION"},
    {kVatKinds, "//d:summaryByVatRate[d:vatRate/d:vatExemption]//d:vatRateVatAmount", Edit::Set, "100.00", C,
     "INCORRECT_SUMMARY_DATA_VAT_EXEMPTION_NORMAL"},
    {kVatKinds, "//d:summaryByVatRate/d:vatRate/d:vatOutOfScope/d:case", Edit::Set, "EUE", C,
     "INCORRECT_SUMMARY_DATA_VAT_OUT_OF_SCOPE"},
    {kVatKinds, "//d:summaryByVatRate[d:vatRate/d:vatOutOfScope]//d:vatRateVatAmountHUF", Edit::Set, "100.00", C,
     "INCORRECT_SUMMARY_DATA_VAT_OUT_OF_SCOPE_NORMAL"},
    {kVatKinds, "//d:summaryByVatRate/d:vatRate/d:vatDomesticReverseCharge", Edit::Rename, "noVatCharge", C,
     "INCORRECT_SUMMARY_DATA_VAT_DOMESTIC_REVERSE_CHARGE"},
    {kVatKinds, "//d:summaryByVatRate[d:vatRate/d:vatDomesticReverseCharge]//d:vatRateVatAmount", Edit::Set, "100.00", C,
     "INCORRECT_SUMMARY_DATA_VAT_DOMESTIC_REVERSE_CHARGE_NORMAL"},
    {kVatKinds, "//d:summaryByVatRate/d:vatRate/d:marginSchemeIndicator", Edit::Set, "ARTWORK", C,
     "INCORRECT_SUMMARY_DATA_MARGIN_SCHEME_INDICATOR"},
    {kVatKinds, "//d:summaryByVatRate[d:vatRate/d:marginSchemeIndicator]//d:vatRateVatAmount", Edit::Set, "100.00", C,
     "INCORRECT_SUMMARY_DATA_MARGIN_SCHEME_INDICATOR_NORMAL"},
    {kVatKinds, "//d:summaryByVatRate/d:vatRate/d:vatPercentage[. = '0.05']", Edit::Replace, kMismatchMark, C,
     "INCORRECT_SUMMARY_DATA_VAT_AMOUNT_MISMATCH_NORMAL"},
    {kSimplified, "//d:summarySimplified[1]/d:vatRate/d:vatContent", Edit::Set, "0.0476", C,
     "INCORRECT_SUMMARY_CALCULATION_VAT_CONTENT_SUMMARY_SIMPLIFIED"},
    {kSimplified, "//d:summarySimplified/d:vatRate/d:vatExemption/d:case", Edit::Set, "AAM", C,
     "INCORRECT_SUMMARY_CALCULATION_VAT_EXEMPTION_SUMMARY_SIMPLIFIED"},
    {kSimplified, "//d:summarySimplified/d:vatRate/d:vatExemption", Edit::Rename, "vatOutOfScope", C,
     "INCORRECT_SUMMARY_CALCULATION_VAT_OUT_OF_SCOPE_SUMMARY_SIMPLIFIED"},
    {kSimplified, "//d:summarySimplified/d:vatRate/d:vatExemption", Edit::Replace,
     "<vatDomesticReverseCharge>true</vatDomesticReverseCharge>", C,
     "INCORRECT_SUMMARY_CALCULATION_VAT_DOMESTIC_REVERSE_CHARGE_SUMMARY_SIMPLIFIED"},
    {kSimplified, "//d:summarySimplified/d:vatRate/d:vatExemption", Edit::Replace,
     "<marginSchemeIndicator>ARTWORK</marginSchemeIndicator>", C,
     "INCORRECT_SUMMARY_DATA_MARGIN_SCHEME_INDICATOR_SUMMARY_SIMPLIFIED"},
    {kSimplified, "//d:summarySimplified/d:vatRate/d:vatExemption", Edit::Replace, kMismatchMark, C,
     "INCORRECT_SUMMARY_CALCULATION_VAT_AMOUNT_MISMATCH_SUMMARY_SIMPLIFIED"},
    // Warnings of the summary's arithmetic.
    {kSimplified, "//d:summarySimplified[1]/d:vatContentGrossAmount", Edit::Set, "1.00", C,
     "INCORRECT_SUMMARY_CALCULATION_VAT_CONTENT_GROSS_AMOUNT_SUMMARY_SIMPLIFIED"},
    {kSimplified, "//d:summarySimplified[1]/d:vatContentGrossAmountHUF", Edit::Set, "1.00", C,
     "INCORRECT_SUMMARY_CALCULATION_VAT_CONTENT_GROSS_AMOUNT_HUF_SUMMARY_SIMPLIFIED"},
    {kSimplified, "//d:summarySimplified[1]/d:vatContentGrossAmountHUF", Edit::Set, "1.00", C,
     "INCORRECT_SUMMARY_DATA_INVOICE_VAT_CONTENT_GROSS_AMOUNT_HUF"},
    {kForeign, "//d:summaryNormal/d:invoiceVatAmountHUF", Edit::Set, "1.00", C, "INCORRECT_SUMMARY_DATA_INVOICE_VAT_AMOUNT_HUF"},
    {kForeign, "//d:summaryNormal/d:invoiceNetAmountHUF", Edit::Set, "1.00", C, "INCORRECT_SUMMARY_DATA_INVOICE_NET_AMOUNT_HUF"},
    {kForeign, "//d:summaryGrossData/d:invoiceGrossAmountHUF", Edit::Set, "1.00", C,
     "INCORRECT_SUMMARY_DATA_INVOICE_GROSS_AMOUNT_HUF"},
    {kForeign, "//d:summaryByVatRate[1]//d:vatRateNetAmountHUF", Edit::Set, "1.00", C,
     "INCORRECT_SUMMARY_DATA_INVOICE_VAT_RATE_NET_AMOUNT_HUF"},
    {kForeign, "//d:summaryByVatRate[1]//d:vatRateVatAmountHUF", Edit::Set, "1.00", C,
     "INCORRECT_SUMMARY_DATA_INVOICE_VAT_RATE_VAT_AMOUNT_HUF"},
    {kNormal, "//d:summaryNormal/d:invoiceNetAmount", Edit::Set, "-1.00", C, "INCORRECT_SUMMARY_DATA_INVOICE_NET_AMOUNT"},
    {kSimplified, "//d:summaryGrossData/d:invoiceGrossAmount", Edit::Set, "-1.00", C, "INCORRECT_SUMMARY_DATA_INVOICE_GROSS_AMOUNT"},
    // Warnings of the product fee.
    {kProductFee, kTakeover, Edit::Set, "01", C, "INCORRECT_PRODUCT_CODE_CATEGORY_TAKEOVER_01", kTakeoverCategory, "VTSZ"},
    {kProductFee, kTakeover, Edit::Set, "01", C, "INCORRECT_PRODUCT_CODE_VALUE_TAKEOVER_01", kTakeoverCategory, "VTSZ"},
    {kProductFee, kTakeover, Edit::Set, "01", C, "INCORRECT_PRODUCT_CODE_CATEGORY_VALUE_TAKEOVER_01"},
    {kProductFee, "//d:line/d:productFeeClause", Edit::Replace, kDeclaration, C, "INCORRECT_PRODUCT_CODE_FEE_WEIGHT",
     kTakeoverCategory, "VTSZ"},
    {kProductFee, "//d:productFeeSummary/d:productFeeData[1]//d:productCodeCategory", Edit::Set, "VTSZ", C,
     "INCORRECT_PRODUCT_CODE_FEE_SUMMARY_CATEGORY"},
    {kProductFee, "//d:line[1]/d:lineProductFeeContent", Edit::Remove, "", C,
     "MISSING_PRODUCT_FEE_DATA_LINE_OBLIGATED_CONTENT_EMPTY"},
    {kProductFee, "//d:productFeeSummary", Edit::Remove, "", C, "MISSING_PRODUCT_FEE_DATA_LINE_OBLIGATED_SUMMARY_EMPTY"},
    {kProductFee, "//d:productFeeSummary", Edit::Remove, "", C, "MISSING_PRODUCT_FEE_DATA_LINE_CONTENT_SUMMARY_EMPTY"},
    {kProductFee, "//d:lineProductFeeContent", Edit::Remove, "", C, "MISSING_LINE_PRODUCT_FEE_CONTENT"},
    {kProductFee, "//d:lineProductFeeContent", Edit::Remove, "", C, "INCORRECT_PRODUCT_FEE_DATA_CHARGE_SUM"},
    {kProductFee, "//d:productFeeSummary/d:productFeeData[1]/d:productFeeQuantity", Edit::Set, "51.000", C,
     "MISSING_PRODUCT_FEE_DATA_LINE_QUANTITY_SUMMARY_QUANTITY"},
    {kProductFee, "//d:productFeeSummary/d:productFeeData[1]/d:productFeeMeasuringUnit", Edit::Set, "DARAB", C,
     "MISSING_PRODUCT_FEE_DATA_LINE_MEASURING_SUMMARY"},
    {kProductFee, "//d:line[d:lineProductFeeContent]/d:obligatedForProductFee", Edit::Set, "false", C,
     "INCORRECT_PRODUCT_FEE_DATA_OBLIGATED_LINE"},
    {kProductFee, "//d:productFeeSummary/d:productFeeData[1]/d:productFeeAmount", Edit::Set, "1.00", C,
     "INCORRECT_PRODUCT_FEE_CALCULATION_PRODUCT_FEE_AMOUNT"},
    {kProductFee, "//d:productFeeSummary/d:productChargeSum", Edit::Set, "1.00", C,
     "INCORRECT_PRODUCT_FEE_CALCULATION_AGGREGATE_PRODUCT_CHARGE_SUM"},
    {kProductFee, "//d:line[1]//d:productFeeAmount", Edit::Set, "1.00", C,
     "INCORRECT_PRODUCT_FEE_CALCULATION_PRODUCT_FEE_AMOUNT_SUMMARY"},
    {kProductFee, "//d:line/d:lineProductFeeContent[1]//d:productCodeCategory", Edit::Set, "OWN", C,
     "INCORRECT_PRODUCT_CODE_VALUE_OWN"},
    {kProductFee, "//d:line/d:lineProductFeeContent[1]//d:productCodeCategory", Edit::Set, "VTSZ", C,
     "INCORRECT_PRODUCT_CODE_FEE_CATEGORY"},
    {kProductFee, "//d:line/d:lineProductFeeContent[1]//d:productCodeCategory", Edit::Set, "VTSZ", C,
     "INCORRECT_PRODUCT_CODE_FEE_CATEGORY_MISSING"},
};

// A fixed day keeps the date rules from depending on when the tests run. The remaining fields keep
// their defaults, and the tests on the tax number, the settings or the hash set just the field
// they are about.
validation::ValidationRequest requestFor(Operation operation) {
  validation::ValidationRequest request;
  request.operation = operation;
  request.today = "2021-12-31";  // the year the samples were issued
  return request;
}

// Has no state of its own; it only carries the row. Each row runs as a separate test, so one
// failing fault does not hide the ones after it.
class PlantedFault : public testing::TestWithParam<Fault> {};

TEST_P(PlantedFault, GivesTheServicesCode) {
  SKIP_WITHOUT_SAMPLES();
  const Fault& fault = GetParam();
  // The fault travels as text: planted() edits and serialises the sample, and validateInvoice
  // parses it anew. A row is therefore checked along the same way as an invoice read from a file.
  const auto findings = validation::validateInvoice(planted(fault), requestFor(fault.operation));
  EXPECT_TRUE(hasCode(findings, fault.code)) << fault.sample << " " << fault.xpath << "\n" << codesOf(findings);
}

// The tests are named by their index in kFaults, so a row inserted in the middle shifts the names
// of all that follow. The message from PrintTo is the steadier way to find a row.
INSTANTIATE_TEST_SUITE_P(Samples, PlantedFault, testing::ValuesIn(kFaults));

// The service's own samples are valid. The one exception the service
// itself makes: teteladatok-modositasa.xml modifies a line with
// lineOperation MODIFY, which the service has refused since 2023.
TEST(ServiceSamples, HaveNoError) {
  SKIP_WITHOUT_SAMPLES();
  // Every entry of the directory is taken for an invoice, so a file of another kind put there
  // would be reported as a faulty sample.
  for (const auto& entry : std::filesystem::directory_iterator(kSamples)) {
    const std::string text = readText(entry.path());
    // The operation has to be derived from the text. Leaving out the opening bracket lets this
    // match opening and closing tags, with or without a namespace prefix. Validating a
    // modification as Create would raise INVOICE_REFERENCE_NOT_EXPECTED, and the reverse
    // INVOICE_REFERENCE_EXPECTED.
    const bool modification = text.find("invoiceReference>") != std::string::npos;
    const auto findings = validation::validateInvoice(text, requestFor(modification ? Operation::Modify : Operation::Create));
    // Only errors count here. A sample may give warnings, and they are printed if the expectation
    // below fails.
    std::vector<Finding> errors;
    for (const Finding& finding : findings)
      if (finding.severity == Severity::Error) errors.push_back(finding);
    if (entry.path().filename() == "teteladatok-modositasa.xml") {
      // The known exception must really occur, and with no other error beside it. If the
      // validation stopped refusing it, this would fail instead of passing silently.
      ASSERT_FALSE(errors.empty());
      for (const Finding& error : errors) EXPECT_EQ(error.code, "INVALID_LINE_OPERATION");
      continue;
    }
    EXPECT_TRUE(errors.empty()) << entry.path().filename() << "\n" << codesOf(findings);
  }
}

TEST(ValidationFindings, CarryPathAndLine) {
  SKIP_WITHOUT_SAMPLES();
  // The leading space is the only fault. planted() never reads the code field, so it is left
  // empty.
  const std::string text = planted({kNormal, "/d:InvoiceData/d:invoiceNumber", Edit::Set, " 2021/000123", C, ""});
  const auto findings = validation::validateInvoice(text, requestFor(C));
  // An assertion and not an expectation, because the lines below index the first element. It also
  // checks that one stray space causes no further findings.
  ASSERT_EQ(findings.size(), 1u) << codesOf(findings);
  EXPECT_EQ(findings[0].path, "InvoiceData/invoiceNumber");
  const auto before = text.substr(0, text.find("<invoiceNumber>"));
  EXPECT_EQ(findings[0].line, 1 + std::count(before.begin(), before.end(), '\n'));
}

// An invoice of fifty lines with faults planted in lines far apart: a rule
// over the lines finds each faulty line, in the file's order, and a rule
// that reports a fault once reports it at the first faulty line.
TEST(ValidationFindings, ManyLinesInTheFilesOrder) {
  // The template comes with the source tree, so this test runs even where the samples are absent.
  const std::string invoice = readText(std::filesystem::path(SOURCE_DIR) / "templates-3.0" / "1.xml");
  // Goes back from the first line element to the newline before it, so the copied block starts
  // with its indentation and is made of whole text lines.
  const std::size_t lineStart = invoice.rfind('\n', invoice.find("<line>")) + 1;
  // Eight is the length of the closing tag, seven characters, plus its newline. The template must
  // therefore use plain newlines; the block ends right at the start of the next text line.
  const std::size_t lineEnd = invoice.find("</line>\n") + 8;
  std::string text = invoice.substr(0, lineStart);
  std::vector<std::size_t> starts;  // where each invoice line begins in the text
  for (int n = 1; n <= 50; ++n) {
    std::string line = invoice.substr(lineStart, lineEnd - lineStart);
    // Replaces the first match in this copy. If the text is not there, find gives npos and replace
    // throws std::out_of_range, so a changed template breaks the test at once instead of leaving a
    // fault unplanted. The closing "<" in the patterns stops a number from matching as the start
    // of a longer one.
    const auto set = [&](std::string_view from, const std::string& to) { line.replace(line.find(from), from.size(), to); };
    set("<lineNumber>1<", "<lineNumber>" + std::to_string(n == 40 ? 99 : n) + "<");
    // Only the forint unit price drops from 10000 to 9000; the amounts around it stay, so the line
    // contradicts itself.
    if (n == 3 || n == 17 || n == 33 || n == 48) set("<unitPriceHUF>10000<", "<unitPriceHUF>9000<");
    // The rate becomes an exemption while the rest of the line keeps its values, which breaks two
    // rules at once. The replacement holds no newline, so the text lines after it do not move.
    if (n == 18 || n == 35) set("<vatPercentage>0.27</vatPercentage>", "<vatExemption><case>KBAET</case><reason>x</reason></vatExemption>");
    // Taken before the append, so it is the offset of the block about to be added. Offsets stay
    // good when the string grows and reallocates; iterators would not.
    starts.push_back(text.size());
    text += line;
  }
  text += invoice.substr(lineEnd);
  // The file's line of the element in the n-th invoice line.
  const auto fileLine = [&](int n, std::string_view element) {
    return 1 + std::count(text.begin(), text.begin() + static_cast<long>(text.find(element, starts[n - 1])), '\n');
  };
  const struct {
    const char* code;
    const char* element;
    std::vector<int> lines;  // the invoice lines it is found in
  } kRows[] = {
      {"LINE_NUMBER_NOT_SEQUENTIAL", "<lineNumber>", {40}},
      {"INCORRECT_LINE_CALCULATION_LINE_UNIT_PRICE_HUF", "<unitPriceHUF>", {3, 17, 33, 48}},
      {"INCORRECT_LINE_DATA_VAT_EXEMPTION_NORMAL", "<vatExemption>", {18, 35}},
      {"INCORRECT_LINE_DATA_VAT_STATUS_VAT_DATA_MISMATCH_KBAET", "<case>", {18}},
  };
  const auto findings = validation::validateInvoice(text, requestFor(C));
  for (const auto& row : kRows) {
    std::vector<long> expected, found;
    for (const int n : row.lines) expected.push_back(fileLine(n, row.element));
    for (const Finding& finding : findings)
      if (finding.code == row.code) found.push_back(finding.line);
    // Comparing whole vectors checks the number of findings, their places and their order
    // together. Findings with other codes are passed over.
    EXPECT_EQ(found, expected) << row.code << "\n" << codesOf(findings);
  }
}

TEST(ValidationFindings, NotWellFormedIsOneFinding) {
  const auto findings = validation::validateInvoice("<InvoiceData><a></InvoiceData>", requestFor(C));
  ASSERT_EQ(findings.size(), 1u) << codesOf(findings);
  EXPECT_EQ(findings[0].code, "SCHEMA_VIOLATION");
  EXPECT_EQ(findings[0].line, 1);
}

TEST(ValidationFindings, SupplierTaxNumberAgainstConfiguration) {
  SKIP_WITHOUT_SAMPLES();
  auto request = requestFor(C);
  // The first number differs from the supplier's in the sample and must be reported; the second
  // one is equal to it and must not be. Testing both shows that the rule compares and does not
  // just fire when a number is configured.
  request.configTaxNumber = "12345678";
  EXPECT_TRUE(hasCode(validation::validateInvoice(readText(kSamples / kNormal), request), "SUPPLIER_TAX_NUMBER_MISMATCH"));
  request.configTaxNumber = "99999999";
  EXPECT_FALSE(hasCode(validation::validateInvoice(readText(kSamples / kNormal), request), "SUPPLIER_TAX_NUMBER_MISMATCH"));
}

// An electronic invoice report needs its hash in the request: submit
// knows whether it sends one; validate alone does not judge it.
TEST(ValidationFindings, ElectronicInvoiceHashJudgedByTheRequest) {
  SKIP_WITHOUT_SAMPLES();
  // The indicator alone would give INVOICE_APPEARANCE_MISMATCH, as the table shows for this
  // sample, because the invoice is still marked as paper.
  std::string text = planted({kNormal, "/d:InvoiceData/d:completenessIndicator", Edit::Set, "true", C, ""});
  // Seven is the length of the searched text with both brackets. The appearance now agrees with
  // the indicator, which leaves the hash as the only open question.
  text.replace(text.find(">PAPER<"), 7, ">ELECTRONIC<");
  const struct {
    // Three states: sent, not sent, and not known. An empty value must not be treated as false, or
    // validating without a submission would report a missing hash.
    std::optional<bool> hashSent;
    bool expected;
  } kRows[] = {{false, true}, {true, false}, {std::nullopt, false}};
  for (const auto& row : kRows) {
    auto request = requestFor(C);
    request.electronicHashSent = row.hashSent;
    const auto findings = validation::validateInvoice(text, request);
    EXPECT_EQ(hasCode(findings, "ELECTRONIC_INVOICE_HASH_EXPECTED"), row.expected) << codesOf(findings);
    EXPECT_FALSE(hasCode(findings, "INVOICE_APPEARANCE_MISMATCH")) << codesOf(findings);
  }
}

// validation.ini: a warning made an error, a rule turned off, the VAT
// rates replaced; refusals name the line.
TEST(ValidationSettings, OverrideTheShippedDefaults) {
  SKIP_WITHOUT_SAMPLES();
  const std::string text = planted({kNormal, "//d:summaryNormal/d:invoiceNetAmount", Edit::Set, "1.00", C, ""});
  // The two entries differ on purpose in spacing around the equals sign and in letter case, so
  // both ways of writing are covered.
  const auto settings = validation::settingsFrom(
      "[SEVERITY]\nINCORRECT_SUMMARY_CALCULATION_INVOICE_NET_AMOUNT = error\n"
      "INVALID_VAT_DATA=OFF\n",
      "validation.ini");
  auto request = requestFor(C);
  // The request holds a pointer, so the settings object has to live for as long as the request is
  // validated. The named local takes care of that; a temporary would not.
  request.settings = &settings;
  const auto findings = validation::validateInvoice(text, request);
  ASSERT_TRUE(validation::hasError(findings)) << codesOf(findings);
  // The same invoice with the shipped defaults has no error, so the error above comes from the
  // raised severity and not from the edit.
  EXPECT_FALSE(validation::hasError(validation::validateInvoice(text, requestFor(C))));

  // Sets the rate in the lines and the summary alike, so that no vatPercentage keeps a rate known
  // by default.
  const std::string rate = planted({kNormal, "//d:vatPercentage", Edit::Set, "0.3", C, ""});
  EXPECT_TRUE(hasCode(validation::validateInvoice(rate, requestFor(C)), "INVALID_VAT_DATA"));
  // The request still points to the first settings, in which INVALID_VAT_DATA is off.
  EXPECT_FALSE(hasCode(validation::validateInvoice(rate, request), "INVALID_VAT_DATA"));
  // These settings leave the rule on, so the missing finding below shows that the rate itself was
  // accepted. The range has a start and no end.
  const auto newRate = validation::settingsFrom("[VAT_PERCENTAGE]\n0.3=2021-01-01..\n", "validation.ini");
  request.settings = &newRate;
  EXPECT_FALSE(hasCode(validation::validateInvoice(rate, request), "INVALID_VAT_DATA"));
}

// A rule the service has withdrawn ships off and runs where turned on.
TEST(ValidationSettings, WithdrawnRuleRunsWhenTurnedOn) {
  SKIP_WITHOUT_SAMPLES();
  const std::string text = planted({kCommunity, "//d:customerVatData/d:communityVatNumber", Edit::Set, "XX888888888", C, ""});
  constexpr const char* kCode = "INCORRECT_HEAD_DATA_CUSTOMER_COMMUNITY_VAT_NUMBER";
  // First without settings, to show that the finding further down depends on the switch.
  EXPECT_FALSE(hasCode(validation::validateInvoice(text, requestFor(C)), kCode));
  const auto settings = validation::settingsFrom(std::string("[SEVERITY]\n") + kCode + "=WARN\n", "validation.ini");
  auto request = requestFor(C);
  request.settings = &settings;
  EXPECT_TRUE(hasCode(validation::validateInvoice(text, request), kCode));
  // With the rule still on, the unedited sample passes. Only the XX prefix causes the finding, so
  // the rule does not simply refuse every community number.
  EXPECT_FALSE(hasCode(validation::validateInvoice(readText(kSamples / kCommunity), request), kCode));
}

TEST(ValidationSettings, RefuseInOneLine) {
  const struct {
    const char* text;
    const char* expected;
  } kRefused[] = {
      {"[SEVERITY]\nNO_SUCH_CODE=ERROR\n", "validation.ini line 2: unknown validation code NO_SUCH_CODE"},
      {"[SEVERITY]\nINVALID_VAT_DATA=FATAL\n", "the severity must be ERROR, WARN or OFF"},
      {"[RATES]\n", "unknown section [RATES]"},
      {"[VAT_PERCENTAGE]\n0.27=2024-13-01..\n", "no date range"},
      {"[VAT_CONTENT]\n27=\n", "27 is no rate"},
  };
  for (const auto& row : kRefused) {
    try {
      validation::settingsFrom(row.text, "validation.ini");
      // Reached only when the settings were accepted, which is the failure being looked for. The
      // loop goes on, so one accepted text does not hide the others; an exception of another type
      // is not caught and fails the test.
      ADD_FAILURE() << row.text;
    } catch (const RunRefusal& refusal) {
      EXPECT_NE(std::string(refusal.what()).find(row.expected), std::string::npos) << refusal.what();
      // The refusal has to stay a single line, even though the text it complains about has
      // several.
      EXPECT_EQ(std::string(refusal.what()).find('\n'), std::string::npos);
    }
  }
}

}  // namespace
