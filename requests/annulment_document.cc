/*
 * Checks the values of a technical annulment and builds the XML that carries them. Each check
 * returns a phrase that reads on from the name of the value, or nothing when it may be sent, and
 * the first fault found is the one reported. The building functions check nothing themselves, so
 * the checks have to run before them. annulmentOperationsElement takes documents that are already
 * Base64-encoded.
 */
#include "requests/annulment_document.h"

#include "codec/utf8.h"
#include "requests/request_template.h"

namespace requests {
namespace {

constexpr std::size_t kMaxReferenceCharacters = 50;
constexpr std::size_t kMaxReasonCharacters = 1024;

// The blanks the service's "not blank" pattern knows, and the no-break space.
bool isBlank(char32_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == 0xA0; }

// Characters, as the schema counts lengths: code points.
std::size_t characterCount(std::string_view utf8) {
  std::size_t count = 0;
  // Bytes of the form 10xxxxxx continue a character and are not counted: "é" is the two bytes C3
  // A9 and counts as one.
  for (const char byte : utf8) count += (static_cast<unsigned char>(byte) & 0xC0) != 0x80 ? 1 : 0;
  return count;
}

// Control characters cannot stand in the document (most are not XML at
// all), and a line break does not match the schema's "not blank" pattern.
bool hasControl(std::string_view utf8) {
  for (const char byte : utf8) {
    const auto c = static_cast<unsigned char>(byte);
    // The bytes of a multi-byte character are 0x80 or above, so they never match; a tab does.
    if (c < 0x20 || c == 0x7F) return true;
  }
  return false;
}

char32_t firstCharacter(std::string_view utf8) {
  std::size_t length = 0;
  return codec::firstCodePoint(utf8, length);
}

// Steps back over continuation bytes to the lead byte and decodes from there: for "5" followed by
// C2 A0, start goes from 3 to 2 and the no-break space is decoded from offset 1. Gives 0 for empty
// text.
char32_t lastCharacter(std::string_view utf8) {
  std::size_t start = utf8.size();
  while (start > 0 && (static_cast<unsigned char>(utf8[start - 1]) & 0xC0) == 0x80) --start;
  return start > 0 ? firstCharacter(utf8.substr(start - 1)) : 0;
}

bool allBlank(std::string_view utf8) {
  while (!utf8.empty()) {
    std::size_t length = 0;
    // The left side sets length before the right side reads it; a length of 0 has to end the loop,
    // which could not advance.
    if (!isBlank(codec::firstCodePoint(utf8, length)) || length == 0) return false;
    utf8.remove_prefix(length);
  }
  return true;
}

std::optional<std::string> presenceFault(std::string_view text) {
  if (!codec::isValidUtf8(text)) return "is not valid UTF-8 text";
  if (text.empty() || allBlank(text)) return "is empty";
  return std::nullopt;
}

std::optional<std::string> contentFault(std::string_view text, std::size_t maxCharacters) {
  if (hasControl(text)) return "holds a line break or another control character";
  if (characterCount(text) > maxCharacters) {
    return "has " + std::to_string(characterCount(text)) + " characters, more than the service's " +
           std::to_string(maxCharacters);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> annulmentReferenceFault(std::string_view reference) {
  // Comes first because the two checks after it decode the text and need a character at each end.
  if (std::optional<std::string> fault = presenceFault(reference)) return fault;
  if (isBlank(firstCharacter(reference))) return "begins with a blank, which the reported number does not have";
  // Ahead of contentFault, so a trailing line feed is reported as a blank, not as a control
  // character.
  if (isBlank(lastCharacter(reference))) return "ends with a blank, which the reported number does not have";
  return contentFault(reference, kMaxReferenceCharacters);
}

std::optional<std::string> annulmentReasonFault(std::string_view reason) {
  if (std::optional<std::string> fault = presenceFault(reason)) return fault;
  return contentFault(reason, kMaxReasonCharacters);
}

std::optional<std::string> annulmentCodeFault(std::string_view code) {
  for (const char* known : kAnnulmentCodes) {
    // The match is exact, so "erratic_data" is refused. The message below spells the codes out
    // again and has to change together with kAnnulmentCodes.
    if (code == known) return std::nullopt;
  }
  return "is none of ERRATIC_DATA, ERRATIC_INVOICE_NUMBER, ERRATIC_INVOICE_ISSUE_DATE, ERRATIC_ELECTRONIC_HASH_VALUE";
}

std::string annulmentDocument(std::string_view reference, const Instant& utc, std::string_view code,
                              std::string_view reason) {
  std::string document = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";
  document.append("<InvoiceAnnulment xmlns=\"http://schemas.nav.gov.hu/OSA/3.0/annul\">")
      .append("<annulmentReference>").append(escapeXml(reference)).append("</annulmentReference>")
      .append("<annulmentTimestamp>").append(timestampText(utc)).append("</annulmentTimestamp>")
      .append("<annulmentCode>").append(escapeXml(code)).append("</annulmentCode>")
      .append("<annulmentReason>").append(escapeXml(reason)).append("</annulmentReason>")
      .append("</InvoiceAnnulment>\r\n");
  return document;
}

std::string annulmentOperationsElement(const std::vector<std::string>& documentsBase64) {
  std::string element = "<annulmentOperations>";
  for (std::size_t i = 0; i < documentsBase64.size(); ++i) {
    element.append("<annulmentOperation><index>")
        .append(std::to_string(i + 1))
        .append("</index><annulmentOperation>ANNUL</annulmentOperation><invoiceAnnulment>")
        .append(documentsBase64[i])
        .append("</invoiceAnnulment></annulmentOperation>");
  }
  return element.append("</annulmentOperations>");
}

}  // namespace requests
