// A listing's rows written straight from the parsed pages: the bytes that
// jsonText wrote for them through nlohmann-json's objects (recorded from
// that path, as literals), and the table's cells as that path showed them.
#include "service/element_json_text.h"

#include <gtest/gtest.h>
#include <libxml/tree.h>

#include <cctype>
#include <string>
#include <vector>

#include "requests/xml_document.h"
#include "service/answer_json.h"
#include "service/answer_text.h"

namespace {

const std::string kApi = "http://schemas.nav.gov.hu/OSA/3.0/api";
const std::string kCommon = "http://schemas.nav.gov.hu/NTCA/1.0/common";

// A page of queryInvoiceDigest holding the items, in one of the service's
// two forms: API elements unprefixed (common ones under ns2), or prefixed.
std::string page(const std::string& items, bool apiPrefixed) {
  const std::string p = apiPrefixed ? "ns2:" : "";
  const std::string c = apiPrefixed ? "" : "ns2:";
  std::string text = "<" + p + "QueryInvoiceDigestResponse ";
  text += apiPrefixed ? "xmlns=\"" + kCommon + "\" xmlns:ns2=\"" + kApi + "\">"
                      : "xmlns=\"" + kApi + "\" xmlns:ns2=\"" + kCommon + "\">";
  text += "<" + c + "result><" + c + "funcCode>OK</" + c + "funcCode></" + c + "result>";
  text += "<" + p + "invoiceDigestResult>";
  // The items' elements take the API prefix of the form.
  std::string prefixed;
  for (std::size_t at = 0; at < items.size(); ++at) {
    prefixed += items[at];
    const bool tag = items[at] == '<' && at + 1 < items.size() &&
                     (std::isalpha(static_cast<unsigned char>(items[at + 1])) != 0 || items[at + 1] == '/');
    if (tag) {
      if (items[at + 1] == '/') prefixed += items[++at];
      prefixed += p;
    }
  }
  text += prefixed + "</" + p + "invoiceDigestResult></" + p + "QueryInvoiceDigestResponse>";
  return text;
}

std::vector<const xmlNode*> itemsOf(const requests::XmlDoc& doc) {
  std::vector<const xmlNode*> items;
  const xmlNode* result = service::nextElement(service::firstChildElement(xmlDocGetRootElement(doc.get())));
  for (const xmlNode* n = service::firstChildElement(result); n != nullptr; n = service::nextElement(n)) {
    items.push_back(n);
  }
  return items;
}

struct Case {
  const char* what;
  std::string item;  // one item element
  std::string json;  // its value where a listing's row stands, 3 levels deep
};

const std::string k401(401, '7');

const Case kCases[] = {
    {"typed values: booleans, amounts of 1, 18, 19 and 401 digits",
     "<invoiceDigest><invoiceNumber>A/1</invoiceNumber><completenessIndicator>true</completenessIndicator>"
     "<invoiceNetAmount>1</invoiceNetAmount><invoiceNetAmountHUF>123456789012345678</invoiceNetAmountHUF>"
     "<invoiceVatAmount>1234567890123456789</invoiceVatAmount><invoiceVatAmountHUF>" +
         k401 + "</invoiceVatAmountHUF><index>0</index></invoiceDigest>",
     "{\n"
     "        \"invoiceNumber\": \"A/1\",\n"
     "        \"completenessIndicator\": true,\n"
     "        \"invoiceNetAmount\": 1,\n"
     "        \"invoiceNetAmountHUF\": 123456789012345678,\n"
     "        \"invoiceVatAmount\": 1234567890123456789,\n"
     "        \"invoiceVatAmountHUF\": " +
         k401 +
         ",\n"
         "        \"index\": 0\n"
         "      }"},
    {"texts that are no JSON number stay strings; 0 and 1 as booleans",
     "<invoiceDigest><invoiceNetAmount>+.5</invoiceNetAmount><invoiceNetAmountHUF>007</invoiceNetAmountHUF>"
     "<invoiceVatAmount>1.</invoiceVatAmount><invoiceVatAmountHUF>-0</invoiceVatAmountHUF>"
     "<modificationIndex>1E400</modificationIndex><completenessIndicator>0</completenessIndicator>"
     "<modifyWithoutMaster>1</modifyWithoutMaster><technicalAnnulment>yes</technicalAnnulment>"
     "<index>-12.50</index></invoiceDigest>",
     "{\n"
     "        \"invoiceNetAmount\": \"+.5\",\n"
     "        \"invoiceNetAmountHUF\": \"007\",\n"
     "        \"invoiceVatAmount\": \"1.\",\n"
     "        \"invoiceVatAmountHUF\": -0,\n"
     "        \"modificationIndex\": 1E400,\n"
     "        \"completenessIndicator\": false,\n"
     "        \"modifyWithoutMaster\": true,\n"
     "        \"technicalAnnulment\": \"yes\",\n"
     "        \"index\": -12.50\n"
     "      }"},
    {"empty elements",
     "<invoiceDigest><invoiceNumber/><invoiceNetAmount></invoiceNetAmount><completenessIndicator/></invoiceDigest>",
     "{\n"
     "        \"invoiceNumber\": \"\",\n"
     "        \"invoiceNetAmount\": \"\",\n"
     "        \"completenessIndicator\": \"\"\n"
     "      }"},
    {"quotes, backslashes, controls, U+2028, DEL, non-ASCII; text split by a comment and CDATA",
     "<invoiceDigest><supplierName>\"Fikt\xC3\xADv\" \\ Kft.&#9;&#10;&#13;\xE2\x80\xA8\x7F\xF0\x9F\x98\x80</supplierName>"
     "<customerName>A<!-- note -->B<![CDATA[<&>]]></customerName></invoiceDigest>",
     "{\n"
     "        \"supplierName\": \"\\\"Fikt\xC3\xADv\\\" \\\\ Kft.\\t\\n\\r\xE2\x80\xA8\x7F\xF0\x9F\x98\x80\",\n"
     "        \"customerName\": \"AB<&>\"\n"
     "      }"},
    {"a repeatable element once and twice; a repetition the schema does not foresee, apart, keeps its first place",
     "<invoiceChainElement><invoiceChainDigest><invoiceNumber>A/2</invoiceNumber></invoiceChainDigest>"
     "<invoiceLines><maxLineNumber>3</maxLineNumber><newCreatedLines><lineNumberIntervalStart>1"
     "</lineNumberIntervalStart><lineNumberIntervalEnd>2</lineNumberIntervalEnd></newCreatedLines>"
     "</invoiceLines><note>x</note><invoiceReferenceData><originalInvoiceNumber>A/1</originalInvoiceNumber>"
     "</invoiceReferenceData><note>y</note><invoiceLines><maxLineNumber>4</maxLineNumber><newCreatedLines>"
     "<lineNumberIntervalStart>3</lineNumberIntervalStart></newCreatedLines><newCreatedLines>"
     "<lineNumberIntervalStart>4</lineNumberIntervalStart></newCreatedLines></invoiceLines></invoiceChainElement>",
     "{\n"
     "        \"invoiceChainDigest\": {\n"
     "          \"invoiceNumber\": \"A/2\"\n"
     "        },\n"
     "        \"invoiceLines\": [\n"
     "          {\n"
     "            \"maxLineNumber\": 3,\n"
     "            \"newCreatedLines\": [\n"
     "              {\n"
     "                \"lineNumberIntervalStart\": 1,\n"
     "                \"lineNumberIntervalEnd\": 2\n"
     "              }\n"
     "            ]\n"
     "          },\n"
     "          {\n"
     "            \"maxLineNumber\": 4,\n"
     "            \"newCreatedLines\": [\n"
     "              {\n"
     "                \"lineNumberIntervalStart\": 3\n"
     "              },\n"
     "              {\n"
     "                \"lineNumberIntervalStart\": 4\n"
     "              }\n"
     "            ]\n"
     "          }\n"
     "        ],\n"
     "        \"note\": [\n"
     "          \"x\",\n"
     "          \"y\"\n"
     "        ],\n"
     "        \"invoiceReferenceData\": {\n"
     "          \"originalInvoiceNumber\": \"A/1\"\n"
     "        }\n"
     "      }"},
    {"an element with elements and text: the text is not shown",
     "<invoiceDigest>lost<invoiceNumber>A/3</invoiceNumber>also lost</invoiceDigest>",
     "{\n"
     "        \"invoiceNumber\": \"A/3\"\n"
     "      }"},
    {"an item with no elements is its text", "<invoiceDigest>text only</invoiceDigest>", "\"text only\""},
};

TEST(ElementJsonText, RowsAsJsonTextWroteThem) {
  for (const bool apiPrefixed : {false, true}) {
    for (const Case& c : kCases) {
      const requests::XmlDoc doc = requests::parseXml(page(c.item, apiPrefixed), "answer");
      const std::vector<const xmlNode*> items = itemsOf(doc);
      ASSERT_EQ(items.size(), 1u) << c.what;
      const std::string form = apiPrefixed ? ", API elements prefixed" : "";
      std::string recorded;
      service::appendJsonText(recorded, service::elementJson(items.front()), 3);
      EXPECT_EQ(recorded, c.json) << c.what << form << ": the recorded form is the nlohmann-json path's";
      std::string text = "[";  // appended to what is there
      service::appendElementJsonText(text, items.front(), 3);
      EXPECT_EQ(text, "[" + c.json) << c.what << form;
    }
  }
}

// The table's cells: the item's own value before a nested one (found in
// an element that occurs once), nothing for a value in a list, booleans
// and numbers as JSON writes them, controls shown escaped.
TEST(ElementJsonText, TableCellsAsTheJsonPathShowedThem) {
  const std::string items =
      "<invoiceDigest><invoiceNumber>A/1</invoiceNumber><completenessIndicator>1</completenessIndicator>"
      "<invoiceNetAmount>0012</invoiceNetAmount><invoiceVatAmount>12.50</invoiceVatAmount>"
      "<supplierName>Line&#10;two</supplierName></invoiceDigest>"
      "<invoiceChainElement><invoiceChainDigest><invoiceNumber>A/2</invoiceNumber><index>2</index>"
      "</invoiceChainDigest><invoiceNumber>own</invoiceNumber><note>x</note><note>y</note>"
      "<invoiceLines><maxLineNumber>3</maxLineNumber></invoiceLines></invoiceChainElement>";
  const std::vector<std::string_view> columns = {"invoiceNumber",    "completenessIndicator", "invoiceNetAmount",
                                                 "invoiceVatAmount", "supplierName",          "index",
                                                 "note",             "maxLineNumber"};
  const std::vector<std::vector<std::string>> expected = {
      {"A/1", "true", "0012", "12.50", "Line\\x0Atwo", "", "", ""},
      {"own", "", "", "", "", "2", "", "3"},
  };
  for (const bool apiPrefixed : {false, true}) {
    const requests::XmlDoc doc = requests::parseXml(page(items, apiPrefixed), "answer");
    const std::vector<const xmlNode*> nodes = itemsOf(doc);
    ASSERT_EQ(nodes.size(), expected.size());
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      EXPECT_EQ(service::rowCells(service::elementJson(nodes[i]), columns), expected[i]) << i << ": the recorded cells";
      EXPECT_EQ(service::rowCells(nodes[i], columns), expected[i]) << i;
    }
  }
}

}  // namespace
