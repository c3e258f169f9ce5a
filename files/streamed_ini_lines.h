#pragma once
// The line rules of ini_lines.h applied to a text that arrives in pieces,
// so that a file is edited without holding it: each line is told as it
// ends, from the few code units that decide what it is. A line of millions
// of characters (an answer's Base64 text) is passed over by searching for
// its end once its kind is known.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "files/ini_lines.h"

namespace files {

// One line as the rules read it; positions count code units from the text's
// start.
struct ScannedLine {
  enum class Kind { Other, Section, Key };
  Kind kind = Kind::Other;
  bool blank = true;                // nothing but blanks (trimIniBlanks leaves it empty)
  std::optional<std::size_t> name;  // Section: 0 when it is the section asked for; Key: the key's index
  std::uint64_t valueStart = 0;     // Key: just past its first "="
  std::uint64_t contentEnd = 0;     // where its line end starts
  std::string_view ending;          // its line end as ASCII, a literal ("\n", "\r\n", "\r"), empty for an unterminated last line
};

template <class Char>
class StreamedIniLines {
 public:
  using View = std::basic_string_view<Char>;

  // Section lines are compared with `section`, key lines with `keys`
  // (ignoring ASCII case; the first equal key is the line's).
  StreamedIniLines(std::string_view section, std::vector<std::string> keys,
                   std::function<void(const ScannedLine&)> onLine)
      : section_(section), keys_(std::move(keys)), onLine_(std::move(onLine)) {
    nameCap_ = section_.size();
    for (const std::string& key : keys_) nameCap_ = std::max(nameCap_, key.size());
  }

  void feed(View units) {
    std::size_t nextCr = 0;  // the next break characters at or after the position, searched for lazily
    std::size_t nextLf = 0;
    bool crKnown = false;
    bool lfKnown = false;
    for (std::size_t i = 0; i < units.size();) {
      if (phase_ == Phase::Settled && !pendingCr_) {
        // Only the line's end matters now.
        if (!crKnown || nextCr < i) nextCr = units.find(Char('\r'), i), crKnown = true;
        if (!lfKnown || nextLf < i) nextLf = units.find(Char('\n'), i), lfKnown = true;
        const std::size_t end = std::min(nextCr, nextLf);
        if (end == View::npos) {
          position_ += units.size() - i;
          return;
        }
        position_ += end - i;
        i = end;
      }
      take(units[i]);
      ++i;
    }
  }

  // After the last piece: the last line, unterminated or ended by a lone CR.
  void finish() {
    if (pendingCr_) {
      pendingCr_ = false;
      endLine(position_ - 1, "\r");
    } else if (position_ > lineStart_) {
      endLine(position_, "");
    }
  }

 private:
  enum class Phase { Leading, SectionName, KeyName, Settled };

  static bool blank(Char c) {
    return c == Char(' ') || c == Char('\t') || c == Char('\r') || c == Char('\v') || c == Char('\f');
  }

  void take(Char c) {
    const std::uint64_t at = position_++;
    if (pendingCr_) {
      pendingCr_ = false;
      if (c == Char('\n')) return endLine(at - 1, "\r\n");
      endLine(at - 1, "\r");
    }
    if (c == Char('\r')) {
      pendingCr_ = true;  // a CR LF may be split between two pieces
      return;
    }
    if (c == Char('\n')) return endLine(at, "\n");
    classify(c, at);
  }

  void classify(Char c, std::uint64_t at) {
    switch (phase_) {
      case Phase::Leading:
        if (blank(c)) return;
        line_.blank = false;
        if (c == Char('[')) {
          phase_ = Phase::SectionName;
          return;
        }
        if (c == Char(';')) {
          phase_ = Phase::Settled;
          return;
        }
        phase_ = Phase::KeyName;
        [[fallthrough]];
      case Phase::KeyName:
        if (c != Char('=')) return addToName(c);
        line_.kind = ScannedLine::Kind::Key;
        line_.valueStart = at + 1;
        for (std::size_t k = 0; k < keys_.size() && !line_.name; ++k) {
          if (nameIs(keys_[k])) line_.name = k;
        }
        phase_ = Phase::Settled;
        return;
      case Phase::SectionName:
        if (c != Char(']')) return addToName(c);
        line_.kind = ScannedLine::Kind::Section;
        if (nameIs(section_)) line_.name = 0;
        phase_ = Phase::Settled;
        return;
      case Phase::Settled: return;
    }
  }

  // The name is kept without its leading blanks and up to the longest name
  // it is compared with: a longer one matches none.
  void addToName(Char c) {
    if (name_.empty() && blank(c)) return;
    if (name_.size() < nameCap_) {
      name_.push_back(c);
    } else if (!blank(c)) {
      nameTooLong_ = true;
      // A key line that matches no key is only a line that is not blank;
      // a section line must still find its "]".
      if (phase_ == Phase::KeyName) phase_ = Phase::Settled;
    }
  }

  bool nameIs(std::string_view wanted) const {
    return !nameTooLong_ && equalsIgnoringCase(trimIniBlanks(View(name_)), wanted);
  }

  void endLine(std::uint64_t contentEnd, std::string_view ending) {
    line_.contentEnd = contentEnd;
    line_.ending = ending;
    onLine_(line_);
    line_ = ScannedLine();
    phase_ = Phase::Leading;
    name_.clear();
    nameTooLong_ = false;
    lineStart_ = contentEnd + ending.size();
  }

  std::string section_;
  std::vector<std::string> keys_;
  std::function<void(const ScannedLine&)> onLine_;
  std::size_t nameCap_ = 0;

  std::uint64_t position_ = 0;   // code units taken so far
  std::uint64_t lineStart_ = 0;  // where the current line began
  bool pendingCr_ = false;       // the last unit taken was a CR
  Phase phase_ = Phase::Leading;
  std::basic_string<Char> name_;
  bool nameTooLong_ = false;
  ScannedLine line_;
};

}  // namespace files
