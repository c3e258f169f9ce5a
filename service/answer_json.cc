/*
 * Turns the XML tree of an answer into JSON and writes that JSON as indented text. answerJson and
 * childElementsJson walk the children of one element and hand each to addElementJson, which
 * recurses through elementJson until typedElementJson converts the leaves. Numbers that JSON could
 * not write back digit for digit travel as tagged binary values, which appendJson writes as bare
 * digits. Documents made here should therefore be printed with jsonText or appendJsonText, not
 * with the library's own dump.
 */
#include "service/answer_json.h"

#include <cstdint>
#include <string>
#include <vector>

#include "requests/xml_elements.h"
#include "service/answer_elements.h"
#include "service/operations.h"

namespace service {
namespace {

std::string_view localNameOf(const xmlNode* element) { return reinterpret_cast<const char*>(element->name); }

bool hasChildElements(const xmlNode* element) {
  for (const xmlNode* n = element->children; n != nullptr; n = n->next) {
    if (n->type == XML_ELEMENT_NODE) return true;
  }
  return false;
}

// A binary value of this subtype holds a number's text: nothing else in
// our documents is binary, so it cannot be mistaken.
constexpr std::uint64_t kRawNumberSubtype = 1;

// The number the text spells: an integer where JSON writes the same digits
// back, its text otherwise, so that nothing the service sent is changed or
// lost. xs:decimal allows what JSON does not ("+1", "1.", ".5", "007"):
// such a text stays a string.
Json numberOf(const std::string& text) {
  if (!isJsonNumber(text)) return text;
  const bool integer = text.find_first_of(".eE") == std::string::npos;
  const std::size_t digits = text.size() - (text[0] == '-' ? 1 : 0);
  // Any 18 digits fit a long long, whose largest value has 19. "-0" would come back as 0, so it
  // stays raw, as do "12.50", which would lose its last zero as a double, and integers of 19
  // digits or more.
  if (integer && digits <= 18 && text != "-0") return std::stoll(text);
  return rawNumber(text);
}

}  // namespace

Json typedElementJson(std::string_view name, const std::string& text) {
  switch (elementValue(name)) {
    case ElementValue::Boolean:
      // Both spellings that xs:boolean allows are accepted; any other text is kept as a string
      // rather than forced to a value.
      if (text == "true" || text == "1") return true;
      if (text == "false" || text == "0") return false;
      return text;
    case ElementValue::Number: return numberOf(text);
    case ElementValue::Text: break;
  }
  return text;
}

namespace {

// Only the local name is compared, and only answerJson asks, for direct children of the root; a
// deeper element called "result" is kept.
bool isEnvelope(const xmlNode* element) {
  const std::string_view name = localNameOf(element);
  return name == "header" || name == "user" || name == "software" || name == "result";
}

// Declared ahead because elementJson and addElementJson call each other.
void addElementJson(Json& object, const xmlNode* element);

}  // namespace

Json elementJson(const xmlNode* element) {
  // An element without child elements becomes a value, even when empty. One with child elements
  // becomes an object, and text lying between them is left out.
  if (!hasChildElements(element)) return typedElementJson(localNameOf(element), requests::textOf(element));
  Json object = Json::object();
  for (const xmlNode* n = element->children; n != nullptr; n = n->next) {
    if (n->type == XML_ELEMENT_NODE) addElementJson(object, n);
  }
  return object;
}

namespace {

// Appends the element to the object under its local name: into a list
// where it may repeat or already occurs, as a value otherwise.
void addElementJson(Json& object, const xmlNode* element) {
  const std::string name(localNameOf(element));
  Json value = elementJson(element);
  // elementJson never returns an array, so an array found under the name is always a list begun
  // here. An element listed as repeating starts one at its first occurrence, which gives readers
  // the same shape for one item as for several.
  auto found = object.find(name);
  if (found == object.end()) {
    object[name] = elementRepeats(name) ? Json::array({std::move(value)}) : std::move(value);
    return;
  }
  // A repetition the schema does not foresee still keeps every value.
  if (!found->is_array()) *found = Json::array({std::move(*found)});
  found->push_back(std::move(value));
}

}  // namespace

bool isJsonNumber(std::string_view text) {
  std::size_t at = 0;
  const auto digitsFrom = [&]() {
    const std::size_t start = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    return at - start;
  };
  if (at < text.size() && text[at] == '-') ++at;
  // A leading zero must stand alone: for "007" only the first 0 is consumed, and the final check
  // fails with at = 1 of 3. For ".5" digitsFrom finds no digit and the text is refused at once.
  if (at < text.size() && text[at] == '0') {
    ++at;
  } else if (digitsFrom() == 0) {
    return false;
  }
  if (at < text.size() && text[at] == '.') {
    ++at;
    if (digitsFrom() == 0) return false;
  }
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    if (digitsFrom() == 0) return false;
  }
  return at == text.size();
}

Json rawNumber(std::string_view text) {
  return Json::binary(std::vector<std::uint8_t>(text.begin(), text.end()), kRawNumberSubtype);
}

std::optional<std::string> rawNumberText(const Json& value) {
  // The subtype is checked as well, so a binary value without this tag is not taken for a number.
  if (!value.is_binary() || !value.get_binary().has_subtype() || value.get_binary().subtype() != kRawNumberSubtype) {
    return std::nullopt;
  }
  const auto& bytes = value.get_binary();
  return std::string(bytes.begin(), bytes.end());
}

namespace {

// The caller has already written whatever precedes the value, so depth indents only the lines
// after the first: items at (depth + 1) * 2 spaces, the closing bracket at depth * 2. Empty
// objects and arrays fall through to dump and come out as {} or [].
void appendJson(std::string& text, const Json& value, std::size_t depth) {
  const std::string indent((depth + 1) * 2, ' ');
  if (value.is_object() && !value.empty()) {
    text += "{\n";
    bool first = true;
    for (const auto& [key, item] : value.items()) {
      text += (first ? "" : ",\n") + indent + Json(key).dump(-1, ' ', false, Json::error_handler_t::replace) + ": ";
      appendJson(text, item, depth + 1);
      first = false;
    }
    text += '\n';
    text.append(depth * 2, ' ');
    text += '}';
  } else if (value.is_array() && !value.empty()) {
    text += "[\n";
    bool first = true;
    for (const Json& item : value) {
      text += (first ? "" : ",\n") + indent;
      appendJson(text, item, depth + 1);
      first = false;
    }
    text += '\n';
    text.append(depth * 2, ' ');
    text += ']';
  } else if (const std::optional<std::string> raw = rawNumberText(value)) {
    text += *raw;
  } else {
    // With the replace handler, invalid UTF-8 becomes the replacement character; the default
    // handler would throw.
    text += value.dump(-1, ' ', false, Json::error_handler_t::replace);
  }
}

}  // namespace

std::string jsonText(const Json& document) {
  std::string text;
  appendJson(text, document, 0);
  return text;
}

void appendJsonText(std::string& text, const Json& value, std::size_t depth) { appendJson(text, value, depth); }

Json answerJson(const xmlNode* answerRoot) {
  Json object = Json::object();
  for (const xmlNode* n = answerRoot != nullptr ? answerRoot->children : nullptr; n != nullptr; n = n->next) {
    if (n->type == XML_ELEMENT_NODE && !isEnvelope(n)) addElementJson(object, n);
  }
  return object;
}

// Unlike answerJson, this needs a non-null element and drops only children named leftOut, at this
// level alone.
Json childElementsJson(const xmlNode* element, std::string_view leftOut) {
  Json object = Json::object();
  for (const xmlNode* n = element->children; n != nullptr; n = n->next) {
    if (n->type == XML_ELEMENT_NODE && localNameOf(n) != leftOut) addElementJson(object, n);
  }
  return object;
}

}  // namespace service
