#pragma once
// UTF-8 and the UTF-16 of Windows' own functions.
#include <string>
#include <string_view>

namespace platform {

// Unpaired surrogates become U+FFFD; so do malformed UTF-8 sequences.
std::string utf8Of(std::wstring_view wide);
std::wstring wideOf(std::string_view utf8);

}  // namespace platform
