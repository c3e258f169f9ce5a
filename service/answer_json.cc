#include "service/answer_json.h"

#include <cstdlib>
#include <string>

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

// The number the text spells, as an integer where it is whole; the text
// itself when it is no number, so that nothing the service sent is lost.
Json numberOf(const std::string& text) {
  if (text.empty()) return text;
  try {
    const Json parsed = Json::parse(text);
    if (parsed.is_number()) return parsed;
  } catch (const Json::parse_error&) {
  }
  // xs:decimal allows what JSON does not: "+1", "1.", ".5", "007".
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (end != nullptr && *end == '\0') return value;
  return text;
}

Json typedText(std::string_view name, const std::string& text) {
  switch (elementValue(name)) {
    case ElementValue::Boolean:
      if (text == "true" || text == "1") return true;
      if (text == "false" || text == "0") return false;
      return text;
    case ElementValue::Number: return numberOf(text);
    case ElementValue::Text: break;
  }
  return text;
}

bool isEnvelope(const xmlNode* element) {
  const std::string_view name = localNameOf(element);
  return name == "header" || name == "user" || name == "software" || name == "result";
}

void addElementJson(Json& object, const xmlNode* element);

// One element's value: an object of its child elements, or its typed text.
Json elementJson(const xmlNode* element) {
  if (!hasChildElements(element)) return typedText(localNameOf(element), requests::textOf(element));
  Json object = Json::object();
  for (const xmlNode* n = element->children; n != nullptr; n = n->next) {
    if (n->type == XML_ELEMENT_NODE) addElementJson(object, n);
  }
  return object;
}

// Appends the element to the object under its local name: into a list
// where it may repeat or already occurs, as a value otherwise.
void addElementJson(Json& object, const xmlNode* element) {
  const std::string name(localNameOf(element));
  Json value = elementJson(element);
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

Json answerJson(const xmlNode* answerRoot) {
  Json object = Json::object();
  for (const xmlNode* n = answerRoot != nullptr ? answerRoot->children : nullptr; n != nullptr; n = n->next) {
    if (n->type == XML_ELEMENT_NODE && !isEnvelope(n)) addElementJson(object, n);
  }
  return object;
}

}  // namespace service
