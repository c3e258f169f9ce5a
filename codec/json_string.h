#pragma once
// A text as a JSON string, as the JSON documents of invoice-service write
// every string: quotes, backslashes and the C0 controls escaped (\b \t \n
// \f \r by name, the others as \u00hh), everything else as it is, UTF-8
// kept; a byte that is no part of a well-formed UTF-8 sequence replaced by
// U+FFFD, one for each ill-formed stretch, as nlohmann-json's dump does
// with its replacing error handler.
#include <string>
#include <string_view>

namespace codec {

// Appends the text, quoted and escaped, to `out`.
void appendJsonString(std::string& out, std::string_view text);

}  // namespace codec
