/*
 * Finds both tags by position and copies out what lies between them.
 */
#include "transport/extract_between.h"

namespace transport {

std::string ExtractBetween(std::string_view text, std::string_view openingTag, std::string_view closingTag) {
  const std::size_t open = text.find(openingTag);
  if (open == std::string_view::npos) return {};
  const std::size_t start = open + openingTag.size();
  // Searching from start passes over a closing tag that stands before the opening one.
  const std::size_t close = text.find(closingTag, start);
  if (close == std::string_view::npos) return {};
  return std::string(text.substr(start, close - start));
}

}  // namespace transport
