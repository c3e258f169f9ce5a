// The JSON form of an answer: keys by local name, lists where the schema
// lets an element repeat (even with one item), booleans and numbers typed;
// and the table of element kinds against the service's schema itself.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string>

#include "requests/xml_document.h"
#include "service/answer_elements.h"
#include "service/answer_json.h"

namespace {

// The header, result and software elements are in the answer but not in the expected JSON. The
// comparison is on the dumped text, so it also fixes the order of the keys, which is that of the
// document.
TEST(AnswerJson, ATaxpayerAnswer) {
  const std::string answer =
      "<QueryTaxpayerResponse xmlns=\"http://schemas.nav.gov.hu/OSA/3.0/api\" "
      "xmlns:common=\"http://schemas.nav.gov.hu/NTCA/1.0/common\" xmlns:base=\"http://schemas.nav.gov.hu/OSA/3.0/base\">"
      "<common:header><common:requestId>R1</common:requestId></common:header>"
      "<common:result><common:funcCode>OK</common:funcCode></common:result>"
      "<software><softwareId>HU11111111-TEST001</softwareId></software>"
      "<infoDate>2026-12-15T10:00:00.000Z</infoDate><taxpayerValidity>true</taxpayerValidity>"
      "<taxpayerData><taxpayerName>Fikt\xC3\xADv Kft.</taxpayerName>"
      "<taxNumberDetail><base:taxpayerId>12345678</base:taxpayerId><base:vatCode>2</base:vatCode>"
      "<base:countyCode>41</base:countyCode></taxNumberDetail>"
      "<taxpayerAddressList><taxpayerAddressItem><taxpayerAddressType>HQ</taxpayerAddressType>"
      "<taxpayerAddress><base:countryCode>HU</base:countryCode><base:postalCode>1111</base:postalCode>"
      "</taxpayerAddress></taxpayerAddressItem></taxpayerAddressList></taxpayerData>"
      "</QueryTaxpayerResponse>";
  // Owns the tree that the root pointer below points into, so it has to stay in scope while the
  // JSON is built.
  const requests::XmlDoc doc = requests::parseXml(answer, "answer");
  const service::Json json = service::answerJson(xmlDocGetRootElement(doc.get()));
  // vatCode and countyCode stay text: "02" and "41" are codes, not amounts.
  EXPECT_EQ(json.dump(),
            "{\"infoDate\":\"2026-12-15T10:00:00.000Z\",\"taxpayerValidity\":true,\"taxpayerData\":{"
            "\"taxpayerName\":\"Fikt\xC3\xADv Kft.\",\"taxNumberDetail\":{\"taxpayerId\":\"12345678\",\"vatCode\":\"2\","
            "\"countyCode\":\"41\"},\"taxpayerAddressList\":{\"taxpayerAddressItem\":[{\"taxpayerAddressType\":\"HQ\","
            "\"taxpayerAddress\":{\"countryCode\":\"HU\",\"postalCode\":\"1111\"}}]}}}");
}

// jsonText on one line, as the cases below are written.
std::string oneLine(const std::string& text) {
  // Drops each line break with the indent after it, and the space after a key's colon. Other
  // spaces stay, so the value "1 000" comes through unchanged. A string value that itself held a
  // quote, a colon and a space would lose that space; none of the cases has one.
  std::string line;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] == '\n') {
      while (at + 1 < text.size() && text[at + 1] == ' ') ++at;
    } else if (text.compare(at, 3, "\": ") == 0) {
      line += "\":";
      // With the loop's own step this passes all three characters of the match.
      at += 2;
    } else {
      line += text[at];
    }
  }
  return line;
}

// Numbers are the service's digits, as a JSON reader reads them: never
// through a double. A text that JSON's grammar does not take as a number
// stays a string.
TEST(AnswerJson, TypedValues) {
  // Far above the largest double, about 1.8e308, so a detour through a double could not give these
  // digits back.
  const std::string digits401(401, '9');
  struct Case {
    std::string element;
    std::string json;
  };
  // 9223372036854775808 is one more than a signed 64-bit integer holds, 1E400 is beyond a double,
  // and the zeros of -1234.50 and the sign of -0 would be easily lost in a conversion. The texts
  // "+.5", "1.", and "007" are refused as numbers by JSON's grammar, which wants a digit before
  // and after the point and no leading plus or zeros.
  const Case cases[] = {
      {"<invoiceCheckResult>false</invoiceCheckResult>", "{\"invoiceCheckResult\":false}"},
      {"<technicalAnnulment>1</technicalAnnulment>", "{\"technicalAnnulment\":true}"},
      {"<invoiceNetAmount>-1234.50</invoiceNetAmount>", "{\"invoiceNetAmount\":-1234.50}"},
      {"<invoiceVatAmountHUF>270</invoiceVatAmountHUF>", "{\"invoiceVatAmountHUF\":270}"},
      {"<invoiceNetAmount>" + digits401 + "</invoiceNetAmount>", "{\"invoiceNetAmount\":" + digits401 + "}"},
      {"<invoiceNetAmount>0.1000000000000000000001</invoiceNetAmount>", "{\"invoiceNetAmount\":0.1000000000000000000001}"},
      {"<invoiceNetAmount>9223372036854775808</invoiceNetAmount>", "{\"invoiceNetAmount\":9223372036854775808}"},
      {"<invoiceNetAmount>1E400</invoiceNetAmount>", "{\"invoiceNetAmount\":1E400}"},
      {"<invoiceNetAmount>-0</invoiceNetAmount>", "{\"invoiceNetAmount\":-0}"},
      {"<invoiceNetAmount>+.5</invoiceNetAmount>", "{\"invoiceNetAmount\":\"+.5\"}"},
      {"<invoiceNetAmount>1.</invoiceNetAmount>", "{\"invoiceNetAmount\":\"1.\"}"},
      {"<invoiceNetAmount>007</invoiceNetAmount>", "{\"invoiceNetAmount\":\"007\"}"},
      {"<invoiceNetAmount>1 000</invoiceNetAmount>", "{\"invoiceNetAmount\":\"1 000\"}"},
      {"<invoiceNetAmount>NaN</invoiceNetAmount>", "{\"invoiceNetAmount\":\"NaN\"}"},
      {"<itemCount>100</itemCount>", "{\"itemCount\":100}"},
      {"<transactionId>0123</transactionId>", "{\"transactionId\":\"0123\"}"},
      {"<invoiceNumber>1</invoiceNumber>", "{\"invoiceNumber\":\"1\"}"},
      // A list of one, and a repetition the schema does not foresee kept whole.
      {"<transaction><index>1</index></transaction>", "{\"transaction\":[{\"index\":1}]}"},
      {"<message>a</message><message>b</message>", "{\"message\":[\"a\",\"b\"]}"},
  };
  for (const Case& c : cases) {
    // The root R only carries the namespace for the element under test; its own name does not
    // appear in the JSON.
    const requests::XmlDoc doc =
        requests::parseXml(std::string("<R xmlns=\"http://schemas.nav.gov.hu/OSA/3.0/api\">") + c.element + "</R>", "answer");
    const std::string text = service::jsonText(service::answerJson(xmlDocGetRootElement(doc.get())));
    EXPECT_EQ(oneLine(text), c.json) << c.element;
  }
}

// --- the element table against the schema ---------------------------------

const std::filesystem::path kSchemaDir = SCHEMA_DIR_30;

// A missing attribute reads as "", which the callers rely on for an absent maxOccurs or type.
// xmlGetProp hands out a copy, which is freed here.
std::string attribute(const xmlNode* node, const char* name) {
  xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
  std::string text = value != nullptr ? reinterpret_cast<const char*>(value) : "";
  xmlFree(value);
  return text;
}

// Compares the local name only, without the namespace, so "xs:element" matches "element". The node
// type is tested first, because the children include the white space between the tags.
bool isXs(const xmlNode* node, const char* name) {
  return node->type == XML_ELEMENT_NODE && std::string(reinterpret_cast<const char*>(node->name)) == name;
}

// The schema's named types, each under "prefix:name" as the others refer to it.
struct SchemaTypes {
  // The nodes belong to the trees in `docs`, so these pointers are good only as long as the
  // documents are kept.
  std::map<std::string, const xmlNode*> complex, simple;
  std::vector<requests::XmlDoc> docs;

  // The prefix has to be the one the schema files write in their references, colon included, since
  // types are looked up by that text. The main file's own types go in without one.
  void load(const char* file, const std::string& prefix) {
    docs.push_back(requests::parseXml(readFile(kSchemaDir / file), file));
    // Only the direct children of the root are named types that others can refer to.
    for (const xmlNode* n = xmlDocGetRootElement(docs.back().get())->children; n != nullptr; n = n->next) {
      if (isXs(n, "complexType")) complex[prefix + attribute(n, "name")] = n;
      if (isXs(n, "simpleType")) simple[prefix + attribute(n, "name")] = n;
    }
  }
  static std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // A reference without a prefix means a type of the same file: "T" read in the file loaded as
  // "base:" becomes "base:T", while "xs:string" stays as it is. An element without a type
  // attribute gives the bare prefix, which matches no named type and ends up as text.
  static std::string qualified(const std::string& type, const std::string& prefix) {
    return type.find(':') != std::string::npos ? type : prefix + type;
  }
  // The built-in type a simple type restricts, through its chain.
  std::string builtIn(std::string type) const {
    // Ends at the first name that is not a loaded simple type: "base:A" restricting "B" goes to
    // "base:B", and if that restricts "xs:decimal", the result is "xs:decimal".
    for (auto found = simple.find(type); found != simple.end(); found = simple.find(type)) {
      // Taken afresh at each step, as the chain can cross from one file into another.
      const std::string prefix = type.find(':') != std::string::npos ? type.substr(0, type.find(':') + 1) : "";
      const xmlNode* restriction = nullptr;
      for (const xmlNode* n = found->second->children; n != nullptr; n = n->next) {
        if (isXs(n, "restriction")) restriction = n;
      }
      // A simple type made some other way, such as a union or a list, counts as text.
      if (restriction == nullptr) return "xs:string";
      type = qualified(attribute(restriction, "base"), prefix);
    }
    return type;
  }
};

struct Seen {
  // Sets, so that an element met in many places with the same traits leaves one entry, and a
  // second entry shows a contradiction.
  std::set<bool> repeats;
  std::set<std::string> types;
};

// Records every element reachable from a complex type under its local name, going on into the
// types of those elements.
void walk(const SchemaTypes& types, const std::string& type, std::set<std::string>& visited,
          std::map<std::string, Seen>& elements) {
  const auto found = types.complex.find(type);
  // Simple and built-in types end the descent here, and so does a type already visited, without
  // which a type that contains itself would recurse for ever.
  if (found == types.complex.end() || !visited.insert(type).second) return;
  const std::string prefix = type.find(':') != std::string::npos ? type.substr(0, type.find(':') + 1) : "";
  std::function<void(const xmlNode*)> visit = [&](const xmlNode* node) {
    for (const xmlNode* n = node->children; n != nullptr; n = n->next) {
      if (n->type != XML_ELEMENT_NODE) continue;
      // The inherited elements are declared in the base type, not under the extension, so that
      // type is walked as well.
      if (isXs(n, "extension")) walk(types, SchemaTypes::qualified(attribute(n, "base"), prefix), visited, elements);
      if (isXs(n, "element")) {
        const std::string elementType = SchemaTypes::qualified(attribute(n, "type"), prefix);
        const std::string max = attribute(n, "maxOccurs");
        Seen& seen = elements[attribute(n, "name")];
        // maxOccurs is 1 when left out; "unbounded" or a number such as "5" makes the element a
        // list. Only the element's own attribute counts, not that of a group around it.
        seen.repeats.insert(!max.empty() && max != "1");
        // Complex types are told apart first, since builtIn would just return their name
        // unchanged.
        seen.types.insert(types.complex.count(elementType) != 0 ? "complex" : types.builtIn(elementType));
        walk(types, elementType, visited, elements);
      }
      // Elements sit inside sequences, choices and the like, so each child is searched too,
      // whatever its kind.
      visit(n);
    }
  };
  visit(found->second);
}

TEST(AnswerElements, MatchTheSchemasAnswerTypes) {
  if (!std::filesystem::exists(kSchemaDir / "invoiceApi.xsd")) GTEST_SKIP() << "the service schema is not at " << kSchemaDir;
  SchemaTypes types;
  // All three files are loaded before the first walk, because types in one refer to types in the
  // others.
  types.load("invoiceApi.xsd", "");
  types.load("common.xsd", "common:");
  types.load("invoiceBase.xsd", "base:");
  std::map<std::string, Seen> elements;
  for (const char* answer : {"QueryTaxpayerResponseType", "QueryTransactionStatusResponseType",
                             "QueryTransactionListResponseType", "QueryInvoiceDigestResponseType",
                             "QueryInvoiceDataResponseType", "QueryInvoiceCheckResponseType",
                             "QueryInvoiceChainDigestResponseType", "GeneralErrorResponseType"}) {
    // Fresh for each answer, while `elements` is shared; walking a common type again adds nothing
    // new to the sets.
    std::set<std::string> visited;
    walk(types, answer, visited, elements);
  }
  // A misspelt type name is not found and walks nothing without an error, so this guards against
  // checking an almost empty table.
  ASSERT_GT(elements.size(), 50u);
  const std::set<std::string> numbers = {"xs:int", "xs:integer", "xs:long", "xs:decimal", "xs:nonNegativeInteger"};
  for (const auto& [name, seen] : elements) {
    // The service looks an element up by its local name alone, so the table can be right only if
    // each name behaves the same wherever it occurs.
    ASSERT_EQ(seen.repeats.size(), 1u) << name << " repeats in one place and not in another";
    ASSERT_EQ(seen.types.size(), 1u) << name << " has two types";
    EXPECT_EQ(service::elementRepeats(name), *seen.repeats.begin()) << name;
    const std::string& type = *seen.types.begin();
    // Whatever is neither boolean nor one of the number types is expected as text: dates, codes
    // and also "complex", the elements that hold others.
    const service::ElementValue expected = type == "xs:boolean"       ? service::ElementValue::Boolean
                                           : numbers.count(type) != 0 ? service::ElementValue::Number
                                                                      : service::ElementValue::Text;
    EXPECT_EQ(service::elementValue(name), expected) << name << " is " << type;
  }
}

}  // namespace
