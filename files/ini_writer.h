#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "codec/byte_sink.h"
#include "codec/utf8.h"

namespace files {

// How a value is written: as its UTF-8 text, or as the Base64 text of its
// bytes, made piece by piece while the file is written so that a large
// answer is never held a second time as text.
enum class ValueForm { Text, Base64 };

struct IniEntry {
  std::string key;
  std::string_view value;  // not owned: it must outlive the edit
  ValueForm form = ValueForm::Text;
};

// An INI file's bytes with values set, as pieces that are written in
// order: spans of the file as it was, the few bytes made anew, and values
// encoded as they are written. It refers to the file's bytes and the
// values, which must outlive it.
class IniEdit {
 public:
  struct Piece {
    enum class Kind { Kept, Made, Base64 } kind;
    std::string_view view;  // Kept: bytes of the file as it was; Base64: the bytes whose text is written
    std::string made;       // Made: bytes made anew, in the file's encoding
  };

  IniEdit(std::vector<Piece> pieces, std::optional<codec::Utf16Order> wide)
      : pieces_(std::move(pieces)), wide_(wide) {}

  // The number of bytes writeTo hands on.
  std::uint64_t size() const;
  void writeTo(const codec::ByteSink& sink) const;
  std::string bytes() const;

 private:
  std::vector<Piece> pieces_;
  std::optional<codec::Utf16Order> wide_;  // UTF-16 file: Base64 text is written in its code units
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
// spaces, so that a value can never add lines, keys or sections.
IniEdit editIniValues(std::string_view fileBytes, std::string_view section, const std::vector<IniEntry>& entries);

}  // namespace files
