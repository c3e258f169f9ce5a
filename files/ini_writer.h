#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace files {

using IniValues = std::vector<std::pair<std::string, std::string>>;  // key, UTF-8 value

// The INI file's bytes with the keys of `section` set to their values, in
// order, as Windows' profile-string writer sets them: a present key gets
// the new value, a missing key is added behind the last entry of its
// section, a missing section is added at the end. The file is edited in
// its own encoding (UTF-8 with or without byte-order mark, UTF-16 LE or
// BE, windows-1250, told from the bytes as they are): every byte outside
// the values written stays exactly as it was, invalid sequences and
// unpaired surrogates included, and the values are written in that
// encoding. Control characters in a value (CR, LF, NUL, ...) become
// spaces, so that a value can never add lines, keys or sections.
std::string setIniValues(std::string_view fileBytes, std::string_view section, const IniValues& values);

// setIniValues for one key.
std::string setIniValue(std::string_view fileBytes, std::string_view section, std::string_view key,
                        std::string_view value);

}  // namespace files
