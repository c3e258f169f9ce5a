/*
 * Recognises a tax number by its length first, then by its digits and hyphens, and cuts it to the
 * first eight characters; other text gives an empty optional.
 */
#include "service/tax_number.h"

#include <algorithm>

namespace service {
namespace {

bool allDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::optional<std::string> taxpayerIdOf(std::string_view text) {
  const bool plain = (text.size() == 8 || text.size() == 11) && allDigits(text);
  // The length is tested first, which keeps the fixed indexes and substr calls inside the text.
  const bool written = text.size() == 13 && text[8] == '-' && text[10] == '-' && allDigits(text.substr(0, 8)) &&
                       allDigits(text.substr(9, 1)) && allDigits(text.substr(11, 2));
  if (!plain && !written) return std::nullopt;
  return std::string(text.substr(0, 8));
}

}  // namespace service
