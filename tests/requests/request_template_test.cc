/*
 * Checks how an XML request template is loaded and how its placeholders are then filled. Loading
 * tests write bytes to a scratch file and compare the normalised UTF-8 text, or the refusal, with
 * a result worked out by hand. Filling tests work on strings alone, with values from the call or
 * from a RunState. Comparisons are exact to the byte, so a change in line ends, escaping or the
 * order of filling shows up here.
 */
#include "requests/request_template.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "codec/utf8.h"
#include "scratch_dir.h"
#include "state/run_refusal.h"

namespace {

// The file name is relative and reused by successive cases, so a caller needs a live ScratchDir
// before the first call.
std::string loaded(const std::string& bytes) {
  writeFile("t.xml", bytes);
  return requests::loadXmlText("t.xml");
}

TEST(LoadXmlText, DeclarationLineFormAndWhiteSpace) {
  ScratchDir dir;
  // A declaration is written back as UTF-8 whatever encoding it named, so the bytes are converted
  // to match: 0xF5 in ISO-8859-2 is U+0151, which becomes C5 91. Where the input has no
  // declaration, the output has none either.
  struct Case { const char* name; std::string file, text; } cases[] = {
      {"UTF-8 declaration restored", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a>\n  <b>x y</b>\n</a>\n",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<a><b>x y</b></a>\r\n"},
      {"declaration without encoding", "<?xml version=\"1.0\"?><a/>", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<a/>\r\n"},
      {"standalone attribute dropped", "<?xml version=\"1.0\" standalone=\"yes\"?><a/>",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<a/>\r\n"},
      {"no declaration, none added", "<a>\r\n\t<b> keep </b>\r\n</a>", "<a><b> keep </b></a>\r\n"},
      {"blank-only element text dropped", "<a><b>  </b></a>", "<a><b/></a>\r\n"},
      {"line breaks inside text become CR LF", "<a>one\ntwo\rthree</a>", "<a>one\r\ntwo\r\nthree</a>\r\n"},
      {"comments keep their own line", "<!-- c --><a/>", "<!-- c -->\r\n<a/>\r\n"},
      {"UTF-16 with byte-order mark",
       codec::utf8ToUtf16("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-16\"?><a>\xC5\x91</a>", codec::Utf16Order::LittleEndian),
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<a>\xC5\x91</a>\r\n"},
      {"declared ISO-8859-2", "<?xml version=\"1.0\" encoding=\"ISO-8859-2\"?><a>\xF5</a>",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<a>\xC5\x91</a>\r\n"},
      {"declared windows-1250", "<?xml version=\"1.0\" encoding=\"windows-1250\"?><a>\x80</a>",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<a>\xE2\x82\xAC</a>\r\n"},
      {"declared cp1250, letters of every range", "<?xml version=\"1.0\" encoding=\"CP1250\"?><a>\x8A\xF5\xFB\x9E x</a>",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<a>\xC5\xA0\xC5\x91\xC5\xB1\xC5\xBE x</a>\r\n"},
      {"declared windows-1250, a byte it leaves undefined", "<?xml version=\"1.0\" encoding=\"windows-1250\"?><a>\x81</a>",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<a>\xC2\x81</a>\r\n"},
      {"placeholders kept", "<a x=\"%LOGIN%\">%SWID%</a>", "<a x=\"%LOGIN%\">%SWID%</a>\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(loaded(c.file), c.text) << c.name;
}

// A large document is written a subtree at a time; what comes out must be
// the document as worked out by hand: blank text gone, markup kept, every
// top-level node on a line of its own ending in CR LF.
TEST(LoadXmlText, LargeDocumentIsWrittenWhole) {
  ScratchDir dir;
  // The character references must survive as references: a raw line feed or tab in an attribute
  // would be read back as a space, and a raw carriage return in text as a line feed. The blanks
  // around the f element and before the closing tag are there to be dropped.
  const std::string item =
      "    <p:item a=\"x &amp; &lt; &quot; y\" p:b=\"&#10;&#9;\">\xC5\x91 &amp; t&#13;ext<![CDATA[<raw>]]><!-- note -->"
      "<?pi data?><empty/><q:deep xmlns:q=\"urn:q\"><q:x>1</q:x></q:deep><e xmlns=\"urn:e\"> <f/> </e>\n    </p:item>\n";
  const std::string written =
      "<p:item a=\"x &amp; &lt; &quot; y\" p:b=\"&#10;&#9;\">\xC5\x91 &amp; t&#13;ext<![CDATA[<raw>]]><!-- note -->"
      "<?pi data?><empty/><q:deep xmlns:q=\"urn:q\"><q:x>1</q:x></q:deep><e xmlns=\"urn:e\"><f/></e></p:item>";
  constexpr int kItems = 3000;  // far more nodes than are written at once
  std::string list;
  std::string expectedList;
  for (int i = 0; i < kItems; ++i) {
    list += item;
    expectedList += written;
  }
  // The prefix p is declared on the root alone, so an item written as a separate subtree must not
  // declare it again. The comment before the root and the instruction after it check that nodes
  // outside the root are written too, in their order.
  const std::string document =
      "<?xml version=\"1.0\"?>\n<!-- top -->\n<root xmlns=\"urn:d\" xmlns:p=\"urn:p\" r=\"1&amp;2\">\n  <head>h</head>\n"
      "  <p:list>\n" + list + "  </p:list>\n  <tail>t</tail>\n</root>\n<?after x?>\n";
  EXPECT_EQ(loaded(document),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!-- top -->\r\n<root xmlns=\"urn:d\" xmlns:p=\"urn:p\" "
            "r=\"1&amp;2\"><head>h</head><p:list>" + expectedList + "</p:list><tail>t</tail></root>\r\n<?after x?>\r\n");
}

TEST(LoadXmlText, RefusesMissingMalformedAndDoctype) {
  ScratchDir dir;
  EXPECT_THROW(requests::loadXmlText("absent.xml"), std::runtime_error);
  // The first two inputs are not well-formed. The others fail for their document type alone, even
  // where the entities are harmless in size: in the last, b would expand to just 16 letters.
  for (const std::string& bad : {
           std::string("<a><b></a>"),
           std::string(""),
           std::string("<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY x \"y\">]><a>&x;</a>"),
           std::string("<!DOCTYPE a SYSTEM \"file:///etc/passwd\"><a/>"),
           std::string("<!DOCTYPE a [<!ENTITY a \"aaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]><a>&b;</a>"),
       }) {
    writeFile("bad.xml", bad);
    // EXPECT_THROW also accepts types derived from std::runtime_error; the exact type and message
    // are checked in the next test.
    EXPECT_THROW(requests::loadXmlText("bad.xml"), std::runtime_error) << bad;
  }
}

// A refused file is named in one line, with what is wrong with it.
TEST(LoadXmlText, RefusalSaysWhichFileAndWhy) {
  ScratchDir dir;
  // The reasons in the first two messages are libxml2's own wording, so a library release that
  // rewords them changes what is expected here. The bytes listed for the second start at the first
  // bad one: 0xE9, then t, 0xE9 and the opening bracket of the end tag.
  struct Case { const char* name; std::string bytes; std::string message; } cases[] = {
      {"mismatched tags", "<a>\n<b></a>\n",
       "bad.xml: not well-formed XML at line 2: Opening and ending tag mismatch: b line 2 and a"},
      {"not UTF-8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a>\xE9t\xE9</a>\n",
       "bad.xml: not well-formed XML at line 2: Input is not proper UTF-8, indicate encoding ! Bytes: 0xE9 0x74 0xE9 0x3C"},
      {"document type", "<!DOCTYPE a SYSTEM \"x\">\n<a/>\n",
       "bad.xml: not well-formed XML at line 1: A document type declaration is not allowed."},
  };
  for (const auto& c : cases) {
    writeFile("bad.xml", c.bytes);
    try {
      requests::loadXmlText("bad.xml");
      // Reached only when the load succeeds; without it a file wrongly accepted would pass
      // unnoticed.
      ADD_FAILURE() << c.name << ": not refused";
    } catch (const RunRefusal& e) {
      EXPECT_EQ(std::string(e.what()), c.message) << c.name;
    }
  }
  try {
    requests::loadXmlText("missing.xml");
    ADD_FAILURE() << "missing file not refused";
  } catch (const RunRefusal& e) {
    // No parsing took place, so the message carries no line number.
    EXPECT_EQ(std::string(e.what()), "missing.xml: no such file");
  }
}

TEST(FillPlaceholder, ReplacesEveryOccurrenceEscaped) {
  // Matching is case-sensitive, and an empty value leaves an empty element. The five characters
  // special to XML are escaped in the value, while bytes beyond ASCII pass unchanged.
  struct Case { std::string text, placeholder, value, result; } cases[] = {
      {"<a>%X%</a><b>%X%</b>", "%X%", "v", "<a>v</a><b>v</b>"},
      {"<a>%x%</a>", "%X%", "v", "<a>%x%</a>"},
      {"<a>%X%</a>", "%X%", "", "<a></a>"},
      {"<a>%X%</a>", "%X%", "Kft & T\xC3\xA1rsa <\"'>", "<a>Kft &amp; T\xC3\xA1rsa &lt;&quot;&apos;&gt;</a>"},
      {"%X%%X%", "%X%", "%X%", "%X%%X%"},  // inserted text is not searched again
      {"", "%X%", "v", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(requests::fillPlaceholder(c.text, c.placeholder, c.value), c.result) << c.text;
}

TEST(FillCommonPlaceholders, FillsInOrderAndChains) {
  RunState state;
  state.requestId = "RID";
  state.login = "";
  // The value holds placeholders itself. %SWOP% is filled after %SWNAME% and so is replaced inside
  // the inserted name; %LOGIN% has had its turn by then and stays as text. Reordering the fills
  // would change this result.
  state.softwareName = "name %SWOP% %LOGIN%";
  const std::string text = "<r>%REQUESTID%</r><l>%LOGIN%</l><n>%SWNAME%</n><c>%SWDEVCOUNRYCODE%</c><v>%REQUESTVERSION%</v>";
  // The test sets neither the country code nor the version, so HU and 1.1 are the values a fresh
  // RunState must give.
  EXPECT_EQ(requests::fillCommonPlaceholders(text, state),
            "<r>RID</r><l></l><n>name LOCAL_SOFTWARE %LOGIN%</n><c>HU</c><v>1.1</v>");
}

// The predecessor's tax number is optional in the user header: its element
// goes when the value is empty (an empty one breaks the schema), and only
// an element that holds nothing but the placeholder.
TEST(FillCommonPlaceholders, PredecessorElementGoesWhenEmpty) {
  const std::string header =
      "<common:user><common:taxNumber>%TAXNUMBER%</common:taxNumber>"
      "<common:predecessorTaxNumber>%PREDECESSORTAXNUMBER%</common:predecessorTaxNumber>"
      "<common:requestSignature cryptoType=\"SHA3-512\">%REQUESTSIGNATURE%</common:requestSignature></common:user>";
  // An element is removed only if a plain start tag, the placeholder and the matching end tag
  // stand directly together. In the last four cases something breaks that pattern, so just the
  // placeholder goes and the markup around it stays.
  struct Case { const char* name; std::string text, predecessor, filled; } cases[] = {
      {"set", header, "11335577",
       "<common:user><common:taxNumber>12345678</common:taxNumber>"
       "<common:predecessorTaxNumber>11335577</common:predecessorTaxNumber>"
       "<common:requestSignature cryptoType=\"SHA3-512\">S</common:requestSignature></common:user>"},
      {"empty", header, "",
       "<common:user><common:taxNumber>12345678</common:taxNumber>"
       "<common:requestSignature cryptoType=\"SHA3-512\">S</common:requestSignature></common:user>"},
      {"twice, empty", "<a>%PREDECESSORTAXNUMBER%</a><b/><a>%PREDECESSORTAXNUMBER%</a>", "", "<b/>"},
      {"in an attribute, empty", "<a p=\"%PREDECESSORTAXNUMBER%\"/>", "", "<a p=\"\"/>"},
      {"beside other text, empty", "<a>x%PREDECESSORTAXNUMBER%</a>", "", "<a>x</a>"},
      {"element with an attribute, empty", "<a k=\"v\">%PREDECESSORTAXNUMBER%</a>", "", "<a k=\"v\"></a>"},
      {"closed by another name, empty", "<a>%PREDECESSORTAXNUMBER%</b>", "", "<a></b>"},
  };
  for (const auto& c : cases) {
    // A fresh state for each case keeps one predecessor number from reaching the next.
    RunState state;
    state.requestSignature = std::string(1, 'S');  // moved in: GCC 12's -Wrestrict misreads assigning "S" at -O3
    state.predecessorTaxNumber = c.predecessor;
    EXPECT_EQ(requests::fillCommonPlaceholders(c.text, state), c.filled) << c.name;
  }
}

}  // namespace
