#pragma once
// Where an INI file's bytes come from when it is edited: read in pieces of
// a bounded size, from its start each time it is opened, so that a large
// file is read twice rather than held whole.
#include <cstddef>
#include <functional>
#include <string_view>

namespace files {

// Fills up to `capacity` bytes of the buffer; 0 at the end.
using IniReader = std::function<std::size_t(char* buffer, std::size_t capacity)>;
// A reader from the file's first byte, each time it is called.
using IniSource = std::function<IniReader()>;

// The size of the pieces a file is read in: small beside the answers a
// result file holds, large enough that a read costs little per byte.
inline constexpr std::size_t kIniPieceBytes = 64 * 1024;

// Bytes in memory, which must outlive the source.
IniSource iniSourceOf(std::string_view bytes);

}  // namespace files
