#pragma once
// An answer as JSON for programs: each element a key named by its local
// name, an element that the schema lets repeat a list even with one item,
// booleans and numbers typed, everything else a string.
#include <libxml/tree.h>

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace service {

// Keys in the order the service writes its elements.
using Json = nlohmann::ordered_json;

// The answer's elements after header, user, software and result. A
// number is kept as the service wrote it: an integer that fits 64 bits as
// one, any other valid JSON number as its own text (rawNumber), never
// through a double; a text that is no JSON number stays a string.
Json answerJson(const xmlNode* answerRoot);

// One element's value as answerJson gives it: an object of its child
// elements, or its typed text.
Json elementJson(const xmlNode* element);

// The element's child elements as answerJson gives an answer's, but those
// of the local name `leftOut`.
Json childElementsJson(const xmlNode* element, std::string_view leftOut);

// The text of the element of that local name, typed as the schema types
// it (a boolean, a number as answerJson keeps it, or a string).
Json typedElementJson(std::string_view name, const std::string& text);

// A number's text carried as the service wrote it; jsonText writes it as
// the number token it is.
Json rawNumber(std::string_view text);
// The text of such a number; nothing for any other value.
std::optional<std::string> rawNumberText(const Json& value);

// Whether the text is a number by JSON's grammar.
bool isJsonNumber(std::string_view text);

// The document as JSON text, indented by two, raw numbers as their tokens
// and invalid UTF-8 replaced, as nlohmann's dump(2) writes the rest.
std::string jsonText(const Json& document);

// The value appended as jsonText writes it where it stands `depth` levels
// deep in a document: the pieces of a document written as they come
// (a listing's rows, page by page) are the bytes jsonText gives the whole.
void appendJsonText(std::string& text, const Json& value, std::size_t depth);

}  // namespace service
