#include "files/ini_edit_plan.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "codec/base64.h"
#include "codec/control_characters.h"
#include "codec/running_digest.h"
#include "codec/windows1250.h"
#include "files/ini_text.h"
#include "files/streamed_ini_lines.h"

namespace files {
namespace {

// The keys asked for, each once whatever its letter case, as setting them
// one after another leaves them: a key given twice keeps the line (and,
// for a new line, the spelling) of its first entry and gets the value of
// its last.
struct KeyGroup {
  std::string key;
  std::size_t entry = 0;
};

std::vector<KeyGroup> keyGroupsOf(const std::vector<IniEntry>& entries) {
  std::vector<KeyGroup> groups;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto same = std::find_if(groups.begin(), groups.end(), [&](const KeyGroup& group) {
      return equalsIgnoringCase(std::string_view(group.key), entries[i].key);
    });
    if (same == groups.end()) groups.push_back({entries[i].key, i});
    else same->entry = i;
  }
  return groups;
}

// Where a line lies, in code units.
struct LinePlace {
  std::uint64_t contentEnd = 0;
  std::size_t endingUnits = 0;
};

struct KeyPlace {
  std::uint64_t valueStart = 0;
  std::uint64_t contentEnd = 0;
};

// What the lines tell of where each key goes, as Windows' profile-string
// writer places it: only the first section of the name is looked at; a
// key is the first line of its name there, and a new key goes behind the
// section's last line that is not blank.
class Placement {
 public:
  explicit Placement(std::size_t keys) : keyLines_(keys) {}

  void add(const ScannedLine& line) {
    if (firstEnding_.empty()) firstEnding_ = line.ending;  // new lines end as the file's first one does
    lastLine_ = LinePlace{line.contentEnd, line.ending.size()};
    if (sectionOver_) return;
    if (line.kind == ScannedLine::Kind::Section) {
      if (sectionEnd_) sectionOver_ = true;
      else if (line.name) sectionEnd_ = lastLine_;
      return;
    }
    if (!sectionEnd_) return;
    if (!line.blank) sectionEnd_ = lastLine_;
    if (line.kind == ScannedLine::Kind::Key && line.name && !keyLines_[*line.name]) {
      keyLines_[*line.name] = KeyPlace{line.valueStart, line.contentEnd};
    }
  }

  std::string_view firstEnding() const { return firstEnding_; }
  const std::optional<LinePlace>& lastLine() const { return lastLine_; }
  const std::optional<LinePlace>& sectionEnd() const { return sectionEnd_; }
  const std::optional<KeyPlace>& keyLine(std::size_t key) const { return keyLines_[key]; }

 private:
  std::string_view firstEnding_;  // a literal, as the line scan gives it
  std::optional<LinePlace> lastLine_;
  std::optional<LinePlace> sectionEnd_;  // set once the section is found
  bool sectionOver_ = false;
  std::vector<std::optional<KeyPlace>> keyLines_;
};

std::optional<codec::Utf16Order> utf16OrderOf(TextEncoding encoding) {
  if (encoding == TextEncoding::Utf16LittleEndian) return codec::Utf16Order::LittleEndian;
  if (encoding == TextEncoding::Utf16BigEndian) return codec::Utf16Order::BigEndian;
  return std::nullopt;
}

// The file's text after its byte-order mark, handed to the line rules in
// its code units; in UTF-16, a unit split between pieces is held, and an
// odd last byte is no unit.
class BodyScan {
 public:
  BodyScan(std::optional<codec::Utf16Order> wide, std::string_view section, const std::vector<std::string>& keys,
           const std::function<void(const ScannedLine&)>& onLine)
      : wide_(wide) {
    if (wide_) wideLines_.emplace(section, keys, onLine);
    else narrowLines_.emplace(section, keys, onLine);
  }

  void feed(std::string_view bytes) {
    if (!wide_) return narrowLines_->feed(bytes);
    units_.clear();
    if (heldByte_ && !bytes.empty()) {
      units_.push_back(unitOf(*heldByte_, bytes.front()));
      heldByte_.reset();
      bytes.remove_prefix(1);
    }
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) units_.push_back(unitOf(bytes[i], bytes[i + 1]));
    if (bytes.size() % 2 != 0) heldByte_ = bytes.back();
    wideLines_->feed(units_);
  }

  void finish() {
    if (wide_) wideLines_->finish();
    else narrowLines_->finish();
  }

  bool oddByte() const { return heldByte_.has_value(); }

 private:
  char16_t unitOf(char first, char second) const {
    const auto a = static_cast<unsigned char>(first);
    const auto b = static_cast<unsigned char>(second);
    return static_cast<char16_t>(*wide_ == codec::Utf16Order::LittleEndian ? (b << 8 | a) : (a << 8 | b));
  }

  std::optional<codec::Utf16Order> wide_;
  std::optional<StreamedIniLines<char>> narrowLines_;
  std::optional<StreamedIniLines<char16_t>> wideLines_;
  std::u16string units_;  // one piece's units at most
  std::optional<char> heldByte_;
};

// ASCII text (keys, section, line ends) as the file's bytes.
std::string madeBytes(std::string_view text, const std::optional<codec::Utf16Order>& wide) {
  if (!wide) return std::string(text);
  std::string bytes;
  bytes.reserve(text.size() * 2);
  for (const char c : text) {
    const auto unit = static_cast<char16_t>(c);
    const char high = static_cast<char>(unit >> 8);
    const char low = static_cast<char>(unit & 0xFF);
    if (*wide == codec::Utf16Order::LittleEndian) bytes.append({low, high});
    else bytes.append({high, low});
  }
  return bytes;
}

// A value's text in the file's encoding, control characters as spaces.
std::string valueBytes(std::string_view utf8, TextEncoding encoding) {
  const std::string text = codec::controlsAsSpaces(utf8);
  if (const auto wide = utf16OrderOf(encoding)) return codec::utf8ToUtf16(text, *wide);
  if (encoding == TextEncoding::Windows1250) return codec::utf8ToWindows1250(text);
  return codec::sanitizeUtf8(text);
}

// What the one reading pass saw.
struct ReadFile {
  TextEncoding encoding = TextEncoding::Utf8;
  std::uint64_t size = 0;
  bool oddByte = false;
  std::string checksum;
};

ReadFile readForPlan(const IniSource& source, std::string_view section, const std::vector<std::string>& keys,
                     std::size_t pieceBytes, Placement& placement) {
  const std::function<void(const ScannedLine&)> onLine = [&](const ScannedLine& line) { placement.add(line); };
  const IniReader read = source();
  const auto buffer = std::make_unique_for_overwrite<char[]>(pieceBytes);
  codec::RunningDigest digest(codec::DigestKind::Crc32Decimal);
  ReadFile file;
  std::string head;  // the first three bytes, which tell a byte-order mark
  std::optional<TextEncoding> marked;
  std::optional<BodyScan> scan;
  Utf8Validity validity;  // looked at only without a mark
  const auto pass = [&](std::string_view bytes) {
    if (!marked) validity.add(bytes);
    scan->feed(bytes);
  };
  const auto begin = [&] {
    marked = encodingByMark(head);
    const std::size_t mark = marked ? byteOrderMarkLength(*marked) : 0;
    scan.emplace(marked ? utf16OrderOf(*marked) : std::nullopt, section, keys, onLine);
    pass(std::string_view(head).substr(mark));
  };
  for (;;) {
    const std::size_t n = read(buffer.get(), pieceBytes);
    if (n == 0) break;
    std::string_view piece(buffer.get(), n);
    digest.update(piece);
    file.size += n;
    if (!scan) {
      const std::size_t taken = std::min<std::size_t>(3 - head.size(), piece.size());
      head.append(piece.substr(0, taken));
      piece.remove_prefix(taken);
      if (head.size() < 3) continue;
      begin();
    }
    pass(piece);
  }
  if (!scan) begin();  // a file of fewer than three bytes
  scan->finish();
  file.encoding = marked ? *marked : validity.valid() ? TextEncoding::Utf8 : TextEncoding::Windows1250;
  file.oddByte = scan->oddByte();
  file.checksum = digest.finish();
  return file;
}

}  // namespace

std::uint64_t insertedSize(const IniChange& change, const std::optional<codec::Utf16Order>& wide) {
  std::uint64_t total = 0;
  for (const IniInsert& insert : change.inserted) {
    total += insert.kind == IniInsert::Kind::Made ? insert.made.size()
                                                  : codec::base64Length(insert.base64Of.size()) * (wide ? 2 : 1);
  }
  return total;
}

IniEditPlan planIniEdit(const IniSource& source, std::string_view section, const std::vector<IniEntry>& entries,
                        std::size_t pieceBytes) {
  const std::vector<KeyGroup> groups = keyGroupsOf(entries);
  std::vector<std::string> keys;
  for (const KeyGroup& group : groups) keys.push_back(group.key);
  Placement placement(groups.size());
  const ReadFile file = readForPlan(source, section, keys, std::max<std::size_t>(pieceBytes, 1), placement);

  IniEditPlan plan;
  plan.fileSize = file.size;
  plan.checksum = file.checksum;
  plan.wide = utf16OrderOf(file.encoding);
  const std::uint64_t mark = byteOrderMarkLength(file.encoding);
  const std::uint64_t unitBytes = plan.wide ? 2 : 1;
  const auto byteAt = [&](std::uint64_t unit) { return mark + unit * unitBytes; };
  const auto made = [&](std::string_view text) { return IniInsert{IniInsert::Kind::Made, madeBytes(text, plan.wide), {}}; };
  const auto value = [&](const IniEntry& entry) {
    if (entry.form == ValueForm::Base64) return IniInsert{IniInsert::Kind::Base64, {}, entry.value};
    return IniInsert{IniInsert::Kind::Made, valueBytes(entry.value, file.encoding), {}};
  };
  const std::string lineEnd(placement.firstEnding().empty() ? std::string_view("\n") : placement.firstEnding());

  std::vector<std::size_t> added;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const auto& keyLine = placement.keyLine(g);
    if (!keyLine) {
      added.push_back(g);
      continue;
    }
    plan.changes.push_back({byteAt(keyLine->valueStart), byteAt(keyLine->contentEnd), {value(entries[groups[g].entry])}});
  }
  if (!added.empty()) {
    IniChange addition;
    if (const auto& end = placement.sectionEnd()) {
      addition.at = byteAt(end->contentEnd + end->endingUnits);
      if (end->endingUnits == 0) addition.inserted.push_back(made(lineEnd));
    } else {
      // A missing section goes at the end, before an odd last byte of UTF-16.
      addition.at = file.size - (file.oddByte ? 1 : 0);
      const auto& last = placement.lastLine();
      if (last && last->endingUnits == 0) addition.inserted.push_back(made(lineEnd));
      std::string header(1, '[');
      header.append(section).append(1, ']');
      addition.inserted.push_back(made(header));
      addition.inserted.push_back(made(lineEnd));
    }
    for (const std::size_t g : added) {
      addition.inserted.push_back(made(std::string(groups[g].key).append(1, '=')));
      addition.inserted.push_back(value(entries[groups[g].entry]));
      addition.inserted.push_back(made(lineEnd));
    }
    addition.resume = addition.at;
    plan.changes.push_back(std::move(addition));
  }
  std::stable_sort(plan.changes.begin(), plan.changes.end(),
                   [](const IniChange& a, const IniChange& b) { return a.at < b.at; });
  return plan;
}

}  // namespace files
