#pragma once
// An answer as JSON for programs: each element a key named by its local
// name, an element that the schema lets repeat a list even with one item,
// booleans and numbers typed, everything else a string.
#include <libxml/tree.h>

#include <nlohmann/json.hpp>

namespace service {

// Keys in the order the service writes its elements.
using Json = nlohmann::ordered_json;

// The answer's elements after header, user, software and result.
Json answerJson(const xmlNode* answerRoot);

}  // namespace service
