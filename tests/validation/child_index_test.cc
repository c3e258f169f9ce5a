// The children gathered once give the lookups what walking the tree gives:
// children of one name in document order, interleaved with others and
// with another namespace's; an element's text however it is split.
#include <gtest/gtest.h>
#include <libxml/parser.h>

#include <string>
#include <vector>

#include "requests/xml_document.h"
#include "validation/child_index.h"
#include "validation/invoice_view.h"

namespace {

constexpr const char* kTree = R"(<d:InvoiceData xmlns:d="http://schemas.nav.gov.hu/OSA/3.0/data"
    xmlns:b="http://schemas.nav.gov.hu/OSA/3.0/base" xmlns:x="urn:other">
  <d:line><d:lineNumber>1</d:lineNumber><d:amount><b:net>10.5</b:net></d:amount></d:line>
  <x:line><d:lineNumber>99</d:lineNumber></x:line>
  <d:note>first</d:note>
  <d:line><d:lineNumber>2</d:lineNumber><d:amount><b:net> +7 </b:net></d:amount><d:amount><b:net>8</b:net></d:amount></d:line>
  <d:lineNumberX>x</d:lineNumberX>
  <d:line><d:lineNumber>3</d:lineNumber><d:flag>true</d:flag><d:amount/></d:line>
  <d:note>sec<!-- a comment -->ond<![CDATA[ part]]></d:note>
  <d:empty></d:empty>
</d:InvoiceData>)";

// What the view reads from the root: every lookup the rules make, joined.
std::string readAll(const xmlNode* root) {
  using namespace validation;
  std::string seen;
  for (const xmlNode* line : elementsAt(root, "line")) {
    seen += textAt(line, "lineNumber") + ":";
    for (const xmlNode* amount : elementsAt(line, "amount")) {
      const auto net = numberAt(amount, "net");
      seen += net ? std::to_string(*net) + "," : "none,";
    }
    seen += flagAt(line, "flag") ? "flag;" : ";";
  }
  seen += textAt(root, "note") + "|" + std::to_string(elementsAt(root, "note").size()) + "|";
  seen += textAt(elementsAt(root, "note").back(), "") + "|" + textAt(root, "empty") + "|";
  seen += textAt(root, "line/amount/net") + "|" + textAt(root, "lineNumberX") + "|";
  seen += std::string(has(root, "line/lineNumberX") ? "has" : "hasnot") + "|" + (has(root, "missing/line") ? "has" : "hasnot");
  return seen;
}

TEST(ChildIndex, LookupsGiveWhatWalkingTheTreeGives) {
  requests::initXmlLibrary();
  for (const int options : {0, static_cast<int>(XML_PARSE_COMPACT)}) {
    requests::XmlDoc doc(xmlReadMemory(kTree, static_cast<int>(std::string(kTree).size()), "tree", nullptr, options));
    ASSERT_TRUE(doc);
    const xmlNode* root = xmlDocGetRootElement(doc.get());
    const std::string walked = readAll(root);
    EXPECT_EQ(walked,
              "1:10.500000,;2:7.000000,8.000000,;3:none,flag;first|2|second part||10.5|x|hasnot|hasnot");
    {
      const validation::ChildIndex index(root);
      EXPECT_EQ(readAll(root), walked);
    }
    EXPECT_EQ(root->_private, nullptr) << "the lists are taken off the tree when the index ends";
  }
}

}  // namespace
