#pragma once
// What the schema says of the answers' elements, by local name (each name
// means the same throughout the answers of these operations): whether it
// may repeat, and whether its text is a boolean or a number.
#include <string_view>

namespace service {

enum class ElementValue { Text, Boolean, Number };

// Whether the schema lets the element repeat (maxOccurs above 1).
bool elementRepeats(std::string_view localName);

// How the element's text is typed in the schema.
ElementValue elementValue(std::string_view localName);

}  // namespace service
