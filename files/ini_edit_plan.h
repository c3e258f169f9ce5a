#pragma once
// The first of the two passes that edit an INI file read in pieces: where
// each key's value goes, what is added, and in which encoding, found
// without holding the file.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codec/utf8.h"
#include "files/ini_entry.h"
#include "files/ini_source.h"

namespace files {

// Bytes written where the file is changed: made anew in the file's
// encoding, or the Base64 text of a value's bytes, made as it is written.
struct IniInsert {
  enum class Kind { Made, Base64 } kind = Kind::Made;
  std::string made;
  std::string_view base64Of;
};

// At byte `at` of the file, the bytes up to `resume` give way to `inserted`.
struct IniChange {
  std::uint64_t at = 0;
  std::uint64_t resume = 0;
  std::vector<IniInsert> inserted;
};

struct IniEditPlan {
  std::vector<IniChange> changes;  // in the file's order, none overlapping
  std::uint64_t fileSize = 0;
  std::string checksum;                     // of the file's bytes, to see that the second pass reads the same
  std::optional<codec::Utf16Order> wide;    // UTF-16 file: Base64 text is written in its code units
};

// Reads the file once, piece by piece, and tells how editIniValues sets the
// keys (see ini_writer.h). The encoding is decided as detectIniEncoding
// decides it over the whole file: the byte-order mark from the first bytes,
// and without one, the validity of all the bytes as UTF-8, checked as they
// pass; the values' text is made in that encoding once the pass has ended.
IniEditPlan planIniEdit(const IniSource& source, std::string_view section, const std::vector<IniEntry>& entries,
                        std::size_t pieceBytes);

// The number of bytes the inserted pieces come to.
std::uint64_t insertedSize(const IniChange& change, const std::optional<codec::Utf16Order>& wide);

}  // namespace files
