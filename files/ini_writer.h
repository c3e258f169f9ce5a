#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "codec/byte_sink.h"
#include "files/ini_edit_plan.h"
#include "files/ini_entry.h"
#include "files/ini_source.h"

namespace files {

// An INI file with values set, written as it is read again: the file's
// bytes pass through in pieces, with the values and the few bytes made
// anew written where the plan puts them, and Base64 values encoded as
// they are written. Neither the file nor the edited file is held whole.
// The source and the values must outlive it.
class IniEdit {
 public:
  IniEdit(IniSource source, IniEditPlan plan, std::size_t pieceBytes)
      : source_(std::move(source)), plan_(std::move(plan)), pieceBytes_(pieceBytes) {}

  // The number of bytes writeTo hands on.
  std::uint64_t size() const;
  // Reads the file again; throws std::runtime_error when it is no longer
  // the file that was planned (it changed between the two readings).
  void writeTo(const codec::ByteSink& sink) const;
  std::string bytes() const;

 private:
  void writeInserted(const IniChange& change, const codec::ByteSink& sink) const;

  IniSource source_;
  IniEditPlan plan_;
  std::size_t pieceBytes_;
};

// The INI file's bytes with the keys of `section` set to their values, in
// order, as Windows' profile-string writer sets them: a present key gets
// the new value, a missing key is added behind the last entry of its
// section, a missing section is added at the end. The file is edited in
// its own encoding (UTF-8 with or without byte-order mark, UTF-16 LE or
// BE, windows-1250, told from the bytes as they are): every byte outside
// the values written stays exactly as it was, invalid sequences and
// unpaired surrogates included, and the values are written in that
// encoding. Control characters in a value (CR, LF, NUL, ...) become
// spaces, so that a value can never add lines, keys or sections. The file
// is read twice, in pieces of `pieceBytes`: once to plan, once to write.
IniEdit editIniFile(IniSource source, std::string_view section, const std::vector<IniEntry>& entries,
                    std::size_t pieceBytes = kIniPieceBytes);

// The same, for bytes in memory.
IniEdit editIniValues(std::string_view fileBytes, std::string_view section, const std::vector<IniEntry>& entries,
                      std::size_t pieceBytes = kIniPieceBytes);

}  // namespace files
