#pragma once
#include <string>
#include <string_view>

namespace files {

// The INI file's bytes with `key` of `section` set to `value`, as Windows'
// profile-string writer sets it: a present key gets the new value, a
// missing key is added behind the last entry of its section, a missing
// section is added at the end; every other byte stays as it was, and the
// file keeps its encoding and line ends. CR and LF in the value become
// spaces, so that a value can never add lines, keys or sections.
std::string setIniValue(std::string_view fileBytes, std::string_view section, std::string_view key,
                        std::string_view value);

}  // namespace files
