#include "requests/xml_document.h"
#include "requests/service_interface.h"

#include <gtest/gtest.h>
#include <libxml/tree.h>

#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::string contentOf(const xmlNode* node) {
  xmlChar* content = xmlNodeGetContent(node);
  std::string text = content != nullptr ? reinterpret_cast<const char*>(content) : "";
  xmlFree(content);
  return text;
}

// The elements of that local name, in document order.
void collect(const xmlNode* node, std::string_view name, std::vector<const xmlNode*>& found) {
  for (; node != nullptr; node = node->next) {
    if (node->type != XML_ELEMENT_NODE) continue;
    if (reinterpret_cast<const char*>(node->name) == name) found.push_back(node);
    collect(node->children, name, found);
  }
}

std::vector<const xmlNode*> elements(const requests::XmlDoc& doc, std::string_view name) {
  std::vector<const xmlNode*> found;
  collect(xmlDocGetRootElement(doc.get()), name, found);
  return found;
}

// The text of the named elements stays out of the tree; `keep` gets it in
// pieces that join to what the whole tree holds for each, the text of the
// elements inside included.
TEST(XmlDocument, LargeParseSetsTheNamedElementsTextAside) {
  const std::string xml =
      "<r xmlns:n=\"urn:n\"><a>stays</a><o>AB&amp;C<![CDATA[D<]]><x>EF<n:o>GH</n:o></x>I&#x4A;\n</o><o/></r>";
  std::map<const xmlNode*, std::string> kept;
  const requests::SetAsideText setAside{"o", [&kept](const xmlNode* element, std::string_view text) {
                                          kept[element].append(text);
                                        }};
  const requests::XmlDoc doc = requests::parseLargeXml(xml, "answer", setAside);
  const requests::XmlDoc whole = requests::parseXml(xml, "answer");
  const std::vector<const xmlNode*> set = elements(doc, "o");
  const std::vector<const xmlNode*> full = elements(whole, "o");
  ASSERT_EQ(set.size(), 3u);
  ASSERT_EQ(full.size(), 3u);
  EXPECT_EQ(kept.count(set[2]), 0u);  // an empty element has no text to keep
  for (std::size_t i = 0; i < set.size(); ++i) EXPECT_EQ(kept[set[i]], contentOf(full[i])) << i;
  EXPECT_EQ(kept[set[0]], "AB&CD<EFGHIJ\n");
  // In the tree: the CDATA section and the text of other elements stay.
  EXPECT_EQ(contentOf(set[0]), "D<EF");
  EXPECT_EQ(contentOf(elements(doc, "a").front()), "stays");

  // Without `keep` the text is only left out; with no name, nothing is.
  const requests::XmlDoc dropped = requests::parseLargeXml(xml, "answer", {"o", {}});
  EXPECT_EQ(contentOf(elements(dropped, "o").front()), "D<EF");
  const requests::XmlDoc kept_whole = requests::parseLargeXml(xml, "answer", {});
  EXPECT_EQ(contentOf(elements(kept_whole, "o").front()), "AB&CD<EFGHIJ\n");
}

// Read a piece at a time, the parse is the one libxml2 makes of its own
// copy: in any encoding the document declares, with texts of any length
// joined, and within the same limits.
TEST(XmlDocument, LargeParseReadsAsAWholeCopyWould) {
  const std::string latin2 = "<?xml version=\"1.0\" encoding=\"ISO-8859-2\"?><r>" + std::string(50000, '\xF5') + "</r>";
  std::string utf16_ = "\xFF\xFE";
  for (const char c : std::string("<?xml version=\"1.0\" encoding=\"UTF-16\"?><r>") + std::string(50000, 'w') + "</r>") {
    utf16_ += c;
    utf16_ += '\0';
  }
  const std::string& utf16 = utf16_;
  const std::string windows1250 = "<?xml version=\"1.0\" encoding=\"windows-1250\"?><r>\xF5\x8A" + std::string(9000, 'x') + "</r>";
  const std::string longText = "<r><m>" + std::string(11'000'000, 'm') + "</m></r>";
  for (const std::string* xml : {&latin2, &utf16, &windows1250, &longText}) {
    const requests::XmlDoc large = requests::parseLargeXml(*xml, "answer", {"o", {}});
    const requests::XmlDoc whole = requests::parseXml(*xml, "answer");
    EXPECT_EQ(contentOf(xmlDocGetRootElement(large.get())), contentOf(xmlDocGetRootElement(whole.get())))
        << xml->substr(0, 60);
  }
  EXPECT_EQ(contentOf(xmlDocGetRootElement(requests::parseLargeXml(windows1250, "answer", {}).get())).substr(0, 4),
            "\xC5\x91\xC5\xA0");
  // A whole copy takes a text over 10 MB only when it comes in one piece
  // (no reference in it); the large parse takes it in any pieces.
  const std::string referenced = "<r>" + std::string(11'000'000, 'm') + "&amp;</r>";
  EXPECT_EQ(contentOf(xmlDocGetRootElement(requests::parseLargeXml(referenced, "answer", {}).get())).size(), 11'000'001u);

  std::string deep;
  for (int i = 0; i < 300; ++i) deep += "<a>";
  for (int i = 0; i < 300; ++i) deep += "</a>";
  const std::string refused[] = {"<r><a></r>", "<r/>trailing", deep, "<!DOCTYPE r [<!ENTITY e \"x\">]><r>&e;</r>",
                                 "<" + std::string(60000, 'n') + "/>", "<r>&undefined;</r>"};
  for (const std::string& xml : refused) {
    EXPECT_THROW(requests::parseXml(xml, "answer"), std::runtime_error) << xml.substr(0, 40);
    EXPECT_THROW(requests::parseLargeXml(xml, "answer", {}), std::runtime_error) << xml.substr(0, 40);
  }
  try {
    requests::parseLargeXml("<r>\n<a></r>", "answer", {});
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("Line: 2\r\n<a></r>"), std::string::npos) << e.what();
  }
}

// A tree costs far more than its text where the elements are many and
// small: 9 MiB of empty elements would take about 400 MiB as a tree, and
// is refused once its tree outgrows four times the text (36 MiB), by both
// parses. A status answer of the same size whose bulk is the original
// requests' text is read, set aside or not.
TEST(XmlDocument, TreesOutgrowingFourTimesTheTextAreRefused) {
  constexpr std::size_t kBytes = 9u << 20;
  const std::string api = "http://schemas.nav.gov.hu/OSA/3.0/api";
  std::string tiny = "<r xmlns=\"" + api + "\"><transactionId>T1</transactionId>";
  while (tiny.size() < kBytes) tiny += "<a/>";
  tiny += "</r>";
  EXPECT_THROW(requests::parseXml(tiny, "the answer"), requests::XmlTooComplex);
  EXPECT_THROW(requests::parseLargeXml(tiny, "the answer", {"originalRequest", {}}), requests::XmlTooComplex);
  // What must be taken from it all the same is read as a stream.
  EXPECT_EQ(requests::streamedChildText(tiny, api, "transactionId"), "T1");
  bool tooComplex = false;
  std::string answer = "<ManageInvoiceResponse xmlns=\"" + api + "\"><transactionId>T2</transactionId>";
  while (answer.size() < kBytes) answer += "<a/>";
  answer += "</ManageInvoiceResponse>";
  EXPECT_EQ(requests::answerField(ServiceInterface::V3_0, answer, requests::AnswerField::TransactionId, &tooComplex), "T2");
  EXPECT_TRUE(tooComplex);

  std::string realistic = "<QueryTransactionStatusResponse xmlns=\"" + api + "\"><processingResults>";
  for (int index = 1; realistic.size() < kBytes; ++index) {
    realistic += "<processingResult><index>" + std::to_string(index) +
                 "</index><invoiceStatus>DONE</invoiceStatus><originalRequest>" + std::string(300'000, 'Q') +
                 "</originalRequest></processingResult>";
  }
  realistic += "</processingResults></QueryTransactionStatusResponse>";
  EXPECT_NO_THROW(requests::parseXml(realistic, "the answer"));
  EXPECT_NO_THROW(requests::parseLargeXml(realistic, "the answer", {"originalRequest", {}}));
}

// The one child of the root of that name and namespace, as a stream reads it.
TEST(XmlDocument, StreamedChildText) {
  const std::string ns = "urn:x";
  const struct {
    const char* xml;
    const char* text;
  } kCases[] = {
      {"<r xmlns='urn:x'><id>A&amp;1</id><b/></r>", "A&1"},
      {"<p:r xmlns:p='urn:x'><p:id><![CDATA[C]]>D</p:id></p:r>", "CD"},
      {"<r xmlns='urn:x'><id>A</id><id>B</id></r>", ""},       // two
      {"<r xmlns='urn:x'><id>A<b>X</b></id></r>", ""},          // an element inside
      {"<r xmlns='urn:x'><b><id>A</id></b></r>", ""},           // not the root's child
      {"<r xmlns='urn:y'><id>A</id></r>", ""},                  // another namespace
      {"<r xmlns='urn:x'><id>A</id>", ""},                      // not well-formed
      {"<r xmlns='urn:x'><id/></r>", ""},
  };
  for (const auto& c : kCases) EXPECT_EQ(requests::streamedChildText(c.xml, ns, "id"), c.text) << c.xml;
}

}  // namespace
