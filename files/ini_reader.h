#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace files {

// The value of `key` in `section` of an INI text (UTF-8), as Windows'
// profile-string reader gives it: names matched regardless of letter case,
// blanks around names and values trimmed, one pair of surrounding double
// quotes taken off, ";" lines ignored, the first occurrence winning.
// Nothing when the section or the key is absent.
std::optional<std::string> findIniValue(std::string_view text, std::string_view section, std::string_view key);

// The same for several keys of one section in one pass over the text, as
// views into it (for a result file of large values): one entry per key,
// in the order asked.
std::vector<std::optional<std::string_view>> findIniValues(std::string_view text, std::string_view section,
                                                           const std::vector<std::string_view>& keys);

}  // namespace files
