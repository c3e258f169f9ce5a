#pragma once
#include <string>
#include <string_view>

namespace transport {

// The text between the first opening tag and the first closing tag behind
// it, by plain text search: exact, case-sensitive, no XML parsing. Empty
// when the opening tag does not occur, when no closing tag follows it, or
// when nothing lies between them.
std::string ExtractBetween(std::string_view text, std::string_view openingTag, std::string_view closingTag);

}  // namespace transport
