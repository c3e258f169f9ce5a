#pragma once
// An answer as text for a person: `key: value` lines for one item, aligned
// columns for a list, named by the service's own element names.
#include <span>
#include <string>
#include <string_view>

#include "service/answer_json.h"

namespace service {

// Every value of the object as `name: value`, nested objects indented
// under their name, list items under their name and position.
// `leaveOut` names keys not shown (Base64 contents shown elsewhere).
std::string fieldsText(const Json& object, std::span<const std::string_view> leaveOut = {});

// One row per item, one column per name (the value found under that key at
// any depth of the item), a header line first, columns aligned; empty
// cells for absent values.
std::string rowsText(const Json& items, std::span<const std::string_view> columns);

// A value as shown: text as it is (control characters as spaces), numbers
// and booleans as JSON writes them.
std::string shownValue(const Json& value);

}  // namespace service
