#include "files/ini_writer.h"

#include <deque>

#include "codec/base64.h"
#include "codec/base64_stream.h"
#include "codec/control_characters.h"
#include "codec/windows1250.h"
#include "files/ini_lines.h"
#include "files/ini_text.h"

namespace files {
namespace {

template <class Char>
using Text = std::basic_string<Char>;
template <class Char>
using View = std::basic_string_view<Char>;

template <class Char>
Text<Char> ascii(std::string_view text) {
  return Text<Char>(text.begin(), text.end());
}

// A line of the file as edited: its content and its end, each either of
// the file or made anew, and the entry whose value follows the content.
template <class Char>
struct EditedLine {
  View<Char> content;
  View<Char> ending;
  bool contentMade = false;
  bool endingMade = false;
  std::optional<std::size_t> entry;
};

struct Placement {
  std::optional<std::size_t> keyLine;      // the line holding the key
  std::optional<std::size_t> sectionEnd;   // the line after which a new key goes
};

template <class Char>
Placement locate(const std::vector<EditedLine<Char>>& lines, std::string_view section, std::string_view key) {
  Placement placement;
  bool inSection = false;
  bool sectionSeen = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const View<Char> content = lines[i].content;
    if (const auto name = sectionNameOf(content)) {
      if (sectionSeen && inSection) break;  // only the first such section is written
      inSection = equalsIgnoringCase(*name, section);
      if (inSection) {
        sectionSeen = true;
        placement.sectionEnd = i;
      }
      continue;
    }
    if (!inSection) continue;
    if (!trimIniBlanks(content).empty()) placement.sectionEnd = i;
    const auto name = keyNameOf(content);
    if (name && equalsIgnoringCase(*name, key)) {
      placement.keyLine = i;
      break;
    }
  }
  return placement;
}

// The file's lines with the keys set one after another, each as if the
// file had been written with the keys before it: the values themselves
// are not needed to place the next key, only which entry goes where.
template <class Char>
class LinePlan {
 public:
  explicit LinePlan(View<Char> text) {
    for (const auto& line : splitIniLines(text)) lines_.push_back({line.content, line.ending, false, false, {}});
    lineEnd_ = made("\n");
    for (const auto& line : lines_) {
      if (!line.ending.empty()) {
        lineEnd_ = line.ending;  // new lines end as the file's first one does
        lineEndMade_ = false;
        break;
      }
    }
  }

  void set(std::string_view section, std::string_view key, std::size_t entry) {
    const Placement placement = locate(lines_, section, key);
    if (placement.keyLine) {
      // Keep the key as the file spells it, and its blanks before "=".
      EditedLine<Char>& line = lines_[*placement.keyLine];
      line.content = line.content.substr(0, line.content.find(Char('=')) + 1);
      line.entry = entry;
      return;
    }
    const EditedLine<Char> added{made(std::string(key).append(1, '=')), lineEnd_, true, lineEndMade_, entry};
    if (placement.sectionEnd) {
      endLine(lines_[*placement.sectionEnd]);
      lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(*placement.sectionEnd + 1), added);
      return;
    }
    if (!lines_.empty()) endLine(lines_.back());
    std::string header(1, '[');
    header.append(section).append(1, ']');
    lines_.push_back({made(header), lineEnd_, true, lineEndMade_, {}});
    lines_.push_back(added);
  }

  const std::vector<EditedLine<Char>>& lines() const { return lines_; }

 private:
  View<Char> made(std::string_view text) {
    made_.push_back(ascii<Char>(text));
    return made_.back();
  }
  void endLine(EditedLine<Char>& line) const {
    if (!line.ending.empty()) return;
    line.ending = lineEnd_;
    line.endingMade = lineEndMade_;
  }

  std::vector<EditedLine<Char>> lines_;
  std::deque<Text<Char>> made_;  // what lines made anew point into; stays in place as it grows
  View<Char> lineEnd_;
  bool lineEndMade_ = true;
};

using Piece = IniEdit::Piece;

// The pieces in order; spans of the file that meet are joined, so that
// an unchanged stretch is one piece.
class Pieces {
 public:
  void keep(std::string_view bytes) {
    if (bytes.empty()) return;
    if (!pieces_.empty() && pieces_.back().kind == Piece::Kind::Kept &&
        pieces_.back().view.data() + pieces_.back().view.size() == bytes.data()) {
      pieces_.back().view = std::string_view(pieces_.back().view.data(), pieces_.back().view.size() + bytes.size());
      return;
    }
    pieces_.push_back({Piece::Kind::Kept, bytes, {}});
  }
  void make(std::string bytes) {
    if (!bytes.empty()) pieces_.push_back({Piece::Kind::Made, {}, std::move(bytes)});
  }
  void base64Of(std::string_view bytes) { pieces_.push_back({Piece::Kind::Base64, bytes, {}}); }
  std::vector<Piece> take() { return std::move(pieces_); }

 private:
  std::vector<Piece> pieces_;
};

// How one encoding's texts become the file's bytes: a span of the file's
// code units as the bytes it was read from, a text made anew, and a value.
template <class Char, class Kept, class Made, class Value>
void addEditedLines(Pieces& pieces, View<Char> text, std::string_view section, const std::vector<IniEntry>& entries,
                    Kept kept, Made made, Value value) {
  LinePlan<Char> plan(text);
  for (std::size_t i = 0; i < entries.size(); ++i) plan.set(section, entries[i].key, i);
  // An empty span may point nowhere (an unterminated last line's end): it
  // adds nothing and is never mapped to the file's bytes.
  const auto add = [&](View<Char> span, bool isMade) {
    if (span.empty()) return;
    if (isMade) pieces.make(made(span));
    else pieces.keep(kept(span));
  };
  for (const EditedLine<Char>& line : plan.lines()) {
    add(line.content, line.contentMade);
    if (line.entry) {
      const IniEntry& entry = entries[*line.entry];
      if (entry.form == ValueForm::Base64) pieces.base64Of(entry.value);
      else pieces.make(value(codec::controlsAsSpaces(entry.value)));
    }
    add(line.ending, line.endingMade);
  }
}

codec::Utf16Order orderOf(TextEncoding encoding) {
  return encoding == TextEncoding::Utf16LittleEndian ? codec::Utf16Order::LittleEndian : codec::Utf16Order::BigEndian;
}

std::u16string unitsOf(std::string_view bytes, codec::Utf16Order order) {
  std::u16string units(bytes.size() / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i) {
    const auto first = static_cast<unsigned char>(bytes[2 * i]);
    const auto second = static_cast<unsigned char>(bytes[2 * i + 1]);
    units[i] = static_cast<char16_t>(order == codec::Utf16Order::LittleEndian ? (second << 8 | first)
                                                                              : (first << 8 | second));
  }
  return units;
}

std::string bytesOf(std::u16string_view units, codec::Utf16Order order) {
  std::string bytes;
  bytes.reserve(units.size() * 2);
  for (const char16_t unit : units) {
    const char high = static_cast<char>(unit >> 8);
    const char low = static_cast<char>(unit & 0xFF);
    if (order == codec::Utf16Order::LittleEndian) bytes.append({low, high});
    else bytes.append({high, low});
  }
  return bytes;
}

}  // namespace

std::uint64_t IniEdit::size() const {
  std::uint64_t total = 0;
  for (const Piece& piece : pieces_) {
    switch (piece.kind) {
      case Piece::Kind::Kept: total += piece.view.size(); break;
      case Piece::Kind::Made: total += piece.made.size(); break;
      case Piece::Kind::Base64: total += codec::base64Length(piece.view.size()) * (wide_ ? 2 : 1); break;
    }
  }
  return total;
}

void IniEdit::writeTo(const codec::ByteSink& sink) const {
  for (const Piece& piece : pieces_) {
    switch (piece.kind) {
      case Piece::Kind::Kept: sink(piece.view); break;
      case Piece::Kind::Made: sink(piece.made); break;
      case Piece::Kind::Base64: {
        // Base64 text is ASCII: as it stands in UTF-8 and windows-1250,
        // one code unit a letter in UTF-16.
        codec::Base64Stream stream(wide_ ? codec::ByteSink([&](std::string_view text) {
                                            sink(codec::utf8ToUtf16(text, *wide_));
                                          })
                                         : sink);
        stream.write(piece.view);
        stream.finish();
        break;
      }
    }
  }
}

std::string IniEdit::bytes() const {
  std::string bytes;
  bytes.reserve(size());
  writeTo([&](std::string_view piece) { bytes.append(piece); });
  return bytes;
}

IniEdit editIniValues(std::string_view fileBytes, std::string_view section, const std::vector<IniEntry>& entries) {
  const TextEncoding encoding = detectIniEncoding(fileBytes);
  const std::string_view bom = fileBytes.substr(0, byteOrderMarkLength(encoding));
  std::string_view body = fileBytes.substr(bom.size());
  Pieces pieces;
  pieces.keep(bom);

  if (encoding == TextEncoding::Utf16LittleEndian || encoding == TextEncoding::Utf16BigEndian) {
    const codec::Utf16Order order = orderOf(encoding);
    // An odd last byte is no code unit; it stays where it was, at the end.
    const std::string_view oddByte = body.substr(body.size() - body.size() % 2);
    body.remove_suffix(oddByte.size());
    const std::u16string units = unitsOf(body, order);
    addEditedLines<char16_t>(
        pieces, units, section, entries,
        [&](std::u16string_view span) {
          return body.substr(2 * static_cast<std::size_t>(span.data() - units.data()), 2 * span.size());
        },
        [&](std::u16string_view text) { return bytesOf(text, order); },
        [&](std::string_view utf8) { return codec::utf8ToUtf16(utf8, order); });
    pieces.keep(oddByte);
    return IniEdit(pieces.take(), order);
  }
  addEditedLines<char>(
      pieces, body, section, entries, [](std::string_view span) { return span; },
      [](std::string_view text) { return std::string(text); },
      [&](std::string_view utf8) {
        return encoding == TextEncoding::Windows1250 ? codec::utf8ToWindows1250(utf8) : codec::sanitizeUtf8(utf8);
      });
  return IniEdit(pieces.take(), std::nullopt);
}

}  // namespace files
