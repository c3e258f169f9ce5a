#include "service/element_json_text.h"

#include <cstring>

#include "codec/json_string.h"
#include "requests/xml_elements.h"
#include "service/answer_elements.h"
#include "service/answer_json.h"

namespace service {
namespace {

std::string_view localNameOf(const xmlNode* element) { return reinterpret_cast<const char*>(element->name); }

void appendIndent(std::string& text, std::size_t depth) { text.append(depth * 2, ' '); }

// A leaf's typed text, as typedElementJson types it and jsonText writes it.
void appendLeaf(std::string& text, const xmlNode* element) {
  std::string held;
  const std::string_view value = elementText(element, held);
  switch (elementValue(localNameOf(element))) {
    case ElementValue::Boolean:
      if (value == "true" || value == "1") {
        text += "true";
        return;
      }
      if (value == "false" || value == "0") {
        text += "false";
        return;
      }
      break;
    case ElementValue::Number:
      // An integer or a raw number alike: written as the service's digits.
      if (isJsonNumber(value)) {
        text += value;
        return;
      }
      break;
    case ElementValue::Text: break;
  }
  codec::appendJsonString(text, value);
}

// Whether an element before `element` among its siblings has its name:
// its values were then written with that first one.
bool nameSeenBefore(const xmlNode* element) {
  for (const xmlNode* n = firstChildElement(element->parent); n != element; n = nextElement(n)) {
    if (sameLocalName(n, element)) return true;
  }
  return false;
}

const xmlNode* nextOfName(const xmlNode* element) {
  for (const xmlNode* n = nextElement(element); n != nullptr; n = nextElement(n)) {
    if (sameLocalName(n, element)) return n;
  }
  return nullptr;
}

void appendObject(std::string& text, const xmlNode* first, std::size_t depth) {
  text += "{\n";
  bool firstKey = true;
  for (const xmlNode* child = first; child != nullptr; child = nextElement(child)) {
    if (nameSeenBefore(child)) continue;
    if (!firstKey) text += ",\n";
    firstKey = false;
    appendIndent(text, depth + 1);
    // An XML name needs no escape and the parser took it as UTF-8.
    text += '"';
    text += localNameOf(child);
    text += "\": ";
    const xmlNode* again = nextOfName(child);
    if (again == nullptr && !elementRepeats(localNameOf(child))) {
      appendElementJsonText(text, child, depth + 1);
      continue;
    }
    text += "[\n";
    for (const xmlNode* item = child; item != nullptr; item = nextOfName(item)) {
      if (item != child) text += ",\n";
      appendIndent(text, depth + 2);
      appendElementJsonText(text, item, depth + 2);
    }
    text += '\n';
    appendIndent(text, depth + 1);
    text += ']';
  }
  text += '\n';
  appendIndent(text, depth);
  text += '}';
}

}  // namespace

const xmlNode* firstChildElement(const xmlNode* element) {
  const xmlNode* n = element->children;
  while (n != nullptr && n->type != XML_ELEMENT_NODE) n = n->next;
  return n;
}

const xmlNode* nextElement(const xmlNode* element) {
  const xmlNode* n = element->next;
  while (n != nullptr && n->type != XML_ELEMENT_NODE) n = n->next;
  return n;
}

bool sameLocalName(const xmlNode* a, const xmlNode* b) {
  if (a->name == b->name) return true;
  // In a document with a dictionary, libxml2 takes every element's name
  // from it, so one name is one pointer: different pointers are different
  // names.
  if (a->doc != nullptr && a->doc == b->doc && a->doc->dict != nullptr) return false;
  return a->name[0] == b->name[0] &&
         std::strcmp(reinterpret_cast<const char*>(a->name), reinterpret_cast<const char*>(b->name)) == 0;
}

std::string_view elementText(const xmlNode* element, std::string& held) {
  const xmlNode* only = element->children;
  if (only == nullptr) return {};
  if (only->next == nullptr && only->type == XML_TEXT_NODE && only->content != nullptr) {
    return reinterpret_cast<const char*>(only->content);
  }
  held = requests::textOf(element);
  return held;
}

void appendElementJsonText(std::string& text, const xmlNode* element, std::size_t depth) {
  const xmlNode* first = firstChildElement(element);
  if (first == nullptr) {
    appendLeaf(text, element);
  } else {
    appendObject(text, first, depth);
  }
}

}  // namespace service
