#include "requests/line_form.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "requests/request_template.h"
#include "scratch_dir.h"
#include "state/run_refusal.h"

namespace {

const std::filesystem::path kFixtures = std::filesystem::path(SOURCE_DIR) / "tests" / "requests" / "line_form";

// Each NAME.xml beside NAME.sent, the text the service got for it when the
// invoice was still parsed into a tree and serialised by libxml2 (recorded
// from that program before the one-pass reader replaced it): the stream of
// events must give the same bytes.
TEST(LineForm, AwkwardInputsAreSentAsTheTreeSerialiserSentThem) {
  const char* cases[] = {
      "cdata_comments_pis",                 // CDATA (empty, white-space only), comments and PIs at every level
      "entities_and_references",            // predefined entities and character references, CR among them
      "attributes_with_quotes",             // either quote inside values, tabs and line breaks normalised
      "empty_elements",                     // <a/>, <a></a>, white space only, an empty comment
      "namespaces_declared_deep",           // default and prefixed declarations deep down, xmlns="", quoted URIs
      "utf16le_bom",                        // UTF-16 with byte-order mark, both orders
      "utf16be_bom",
      "utf16le_bom_no_declaration",         // no declaration: attributes' non-ASCII as references
      "utf8_bom_no_declaration",
      "declaration_without_encoding",
      "utf8_declared_non_ascii_attribute",  // a named encoding: attributes' non-ASCII as it is
      "windows1250",
      "iso8859_2",
      "zero_byte_texts",                    // empty elements, CDATA and attribute values
      "line_breaks",                        // CR LF and lone CR in text, comments, CDATA and PIs
      "declaration_text_inside",            // the declaration's text inside a comment, CDATA and a PI
      "version_1_1",
      "standalone",
      "undeclared_prefix",
  };
  for (const char* name : cases) {
    const std::filesystem::path input = kFixtures / (std::string(name) + ".xml");
    EXPECT_EQ(requests::loadXmlText(input.string()), readFile(kFixtures / (std::string(name) + ".sent"))) << name;
  }
}

// The text arrives in pieces, and the pieces joined are the whole text.
TEST(LineForm, PiecesJoinedAreTheWholeText) {
  ScratchDir dir;
  std::string document = "<?xml version=\"1.0\"?>\n<list>\n";
  for (int i = 0; i < 20000; ++i) document += "  <item n=\"" + std::to_string(i) + "\">x &amp; y</item>\n";
  document += "</list>\n";
  writeFile("big.xml", document);
  std::string joined;
  std::size_t pieces = 0;
  requests::streamLineForm("big.xml", [&](std::string_view piece) {
    joined.append(piece);
    ++pieces;
  });
  EXPECT_GT(pieces, 1u);
  EXPECT_EQ(joined, requests::loadXmlText("big.xml"));
  EXPECT_TRUE(joined.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<list><item n=\"0\">x &amp; y</item>"));
  EXPECT_TRUE(joined.ends_with("<item n=\"19999\">x &amp; y</item></list>\r\n"));
}

// A failure of the output stops the parse and is raised as it was.
TEST(LineForm, AFailingOutputStopsTheParse) {
  ScratchDir dir;
  writeFile("a.xml", "<a><b/></a>");
  EXPECT_THROW(requests::streamLineForm("a.xml", [](std::string_view) { throw std::length_error("full"); }),
               std::length_error);
}

}  // namespace
