#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace files {

// The value of `key` in `section` of an INI text (UTF-8), as Windows'
// profile-string reader gives it: names matched regardless of letter case,
// blanks around names and values trimmed, one pair of surrounding double
// quotes taken off, ";" lines ignored, the first occurrence winning.
// Nothing when the section or the key is absent.
std::optional<std::string> findIniValue(std::string_view text, std::string_view section, std::string_view key);

}  // namespace files
