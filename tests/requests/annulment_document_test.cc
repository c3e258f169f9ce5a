// The annulment document, its checks before sending, and the per-index
// signature over ANNUL. The signature and the Base64 text were computed
// independently with Python's hashlib and base64; the service's own sample
// requests are not at hand.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xmlschemas.h>

#include <filesystem>
#include <string>

#include "codec/base64.h"
#include "codec/request_signature.h"
#include "requests/annulment_document.h"

namespace {

// The same instant stands as 2026-12-15T15:30:00.000Z in kDocument and as 20261215153000 in the
// signature's input; if one changes, the others and the expected digest must follow.
const requests::Instant kUtc{2026, 12, 15, 15, 30, 0, 0};
// Holds two-byte letters and three markup characters, to show that &, < and > are escaped while
// the UTF-8 bytes pass through unchanged.
constexpr const char* kReason = "Hib\xC3\xA1s vev\xC5\x91 & <adat>";
constexpr const char* kDocument =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
    "<InvoiceAnnulment xmlns=\"http://schemas.nav.gov.hu/OSA/3.0/annul\">"
    "<annulmentReference>SBX-2026-000001</annulmentReference>"
    "<annulmentTimestamp>2026-12-15T15:30:00.000Z</annulmentTimestamp>"
    "<annulmentCode>ERRATIC_DATA</annulmentCode>"
    "<annulmentReason>Hib\xC3\xA1s vev\xC5\x91 &amp; &lt;adat&gt;</annulmentReason>"
    "</InvoiceAnnulment>\r\n";

TEST(AnnulmentDocument, IsWrittenWithTheValuesEscapedAndSignedOverAnnul) {
  const std::string document = requests::annulmentDocument("SBX-2026-000001", kUtc, "ERRATIC_DATA", kReason);
  EXPECT_EQ(document, kDocument);
  const std::string base64 = codec::encodeBase64(document);
  // Forty Base64 characters stand for the first 30 bytes, up to the quote that opens the
  // encoding's value; 30 divides by three, so no later byte affects them.
  EXPECT_EQ(base64.substr(0, 40), "PD94bWwgdmVyc2lvbj0iMS4wIiBlbmNvZGluZz0i");
  // The Base64 text is what gets signed, not the document's own bytes; one changed byte in the
  // document, even in a line end, changes this digest too.
  EXPECT_EQ(codec::computeRequestSignatureV3("RID5550001QWE", "20261215153000", "ce-8f5e-215119fa7dd621DLMRHRLH2S",
                                             {{"ANNUL", {base64}}}),
            "277A838F0116109BFDED6DA20180003BA60A76E985C74AA1D29729FA2265FC64D0DD54F50ECFEEE746A5292D205A9002DF27744BB6"
            "5D4C48AEEBCD65F4D2C696");
}

TEST(AnnulmentDocument, IsValidAgainstTheServicesSchema) {
  const std::filesystem::path schemaDir = SCHEMA_DIR_30;
  if (!std::filesystem::exists(schemaDir / "invoiceAnnulment.xsd")) GTEST_SKIP() << "no schema in " << schemaDir;
  // The annulment schema imports its types by namespace only: an entry
  // point names where each file lies.
  const std::string entry =
      "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\">"
      "<xs:import namespace=\"http://schemas.nav.gov.hu/NTCA/1.0/common\" schemaLocation=\"" +
      (schemaDir / "common.xsd").generic_string() +
      "\"/><xs:import namespace=\"http://schemas.nav.gov.hu/OSA/3.0/base\" schemaLocation=\"" +
      (schemaDir / "invoiceBase.xsd").generic_string() +
      "\"/><xs:import namespace=\"http://schemas.nav.gov.hu/OSA/3.0/annul\" schemaLocation=\"" +
      (schemaDir / "invoiceAnnulment.xsd").generic_string() + "\"/></xs:schema>";
  // The parser context keeps a pointer to the bytes of entry, so entry must live until
  // xmlSchemaParse has read them.
  xmlSchemaParserCtxtPtr parser = xmlSchemaNewMemParserCtxt(entry.data(), static_cast<int>(entry.size()));
  xmlSchemaPtr schema = xmlSchemaParse(parser);
  ASSERT_NE(schema, nullptr);
  xmlSchemaValidCtxtPtr valid = xmlSchemaNewValidCtxt(schema);
  const std::string longest(1024, 'x');
  // The second document sits at the upper bounds, 50 characters of reference and 1024 of reason.
  // The fault checks tested below take the same lengths, so checks and schema are held to agree
  // there.
  for (const std::string& document :
       {std::string(kDocument),
        requests::annulmentDocument(std::string(50, '9'), kUtc, "ERRATIC_ELECTRONIC_HASH_VALUE", longest)}) {
    xmlDocPtr doc = xmlReadMemory(document.data(), static_cast<int>(document.size()), "annulment.xml", nullptr, XML_PARSE_NONET);
    ASSERT_NE(doc, nullptr);
    // Zero means valid; a positive result is an error code and -1 an internal failure.
    EXPECT_EQ(xmlSchemaValidateDoc(valid, doc), 0) << document;
    xmlFreeDoc(doc);
  }
  // The validation context refers to the schema, so it is freed first.
  xmlSchemaFreeValidCtxt(valid);
  xmlSchemaFree(schema);
  xmlSchemaFreeParserCtxt(parser);
}

TEST(AnnulmentDocument, RefusesValuesTheServiceWouldNotTake) {
  // Lengths count characters, not bytes: fifty times á is 100 bytes and is taken. A no-break
  // space, the two bytes C2 A0, counts as a blank at the end, and a value of blanks alone is
  // reported as empty, not as beginning with one. The lone byte E1 opens a three-byte sequence
  // that never continues, so it is not UTF-8.
  const struct {
    const char* what;
    std::string value;
    const char* fault;  // a part of the fault's words, or nullptr when the value is taken
  } references[] = {
      {"plain", "SBX-2026-000001", nullptr},
      {"inner blank", "SBX 2026/1", nullptr},
      {"fifty characters", std::string(50, '7'), nullptr},
      {"fifty accented characters", [] { std::string s; for (int i = 0; i < 50; ++i) s += "\xC3\xA1"; return s; }(), nullptr},
      {"trailing blank", "SBX-2026-000001 ", "ends with a blank"},
      {"trailing tab", "SBX-2026-000001\t", "ends with a blank"},
      {"trailing no-break space", "SBX-2026-000001\xC2\xA0", "ends with a blank"},
      {"leading blank", " SBX-2026-000001", "begins with a blank"},
      {"empty", "", "is empty"},
      {"only blanks", "   ", "is empty"},
      {"51 characters", std::string(51, '7'), "51 characters"},
      {"line break", "SBX\n1", "line break"},
      {"not UTF-8", "SBX\xE1", "UTF-8"},
  };
  for (const auto& c : references) {
    const std::optional<std::string> fault = requests::annulmentReferenceFault(c.value);
    if (c.fault == nullptr) {
      EXPECT_FALSE(fault) << c.what << ": " << fault.value_or("");
    } else {
      // Ends the test when there is no fault, because the next line dereferences it.
      ASSERT_TRUE(fault) << c.what;
      EXPECT_NE(fault->find(c.fault), std::string::npos) << c.what << ": " << *fault;
    }
  }
  EXPECT_FALSE(requests::annulmentReasonFault(std::string(1024, 'r')));
  EXPECT_TRUE(requests::annulmentReasonFault(std::string(1025, 'r')));
  EXPECT_TRUE(requests::annulmentReasonFault(""));
  EXPECT_TRUE(requests::annulmentReasonFault(" \t "));
  EXPECT_TRUE(requests::annulmentReasonFault("two\r\nlines"));
  EXPECT_FALSE(requests::annulmentCodeFault("ERRATIC_INVOICE_ISSUE_DATE"));
  // Codes are compared with their case: the lower-case form of a valid code is refused.
  EXPECT_TRUE(requests::annulmentCodeFault("erratic_data"));
}

}  // namespace
