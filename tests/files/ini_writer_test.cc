/*
 * Sets values in INI text held in memory and compares the whole result byte for byte, so that a
 * change outside the values shows up as well. Most cases go through withValue and edited, which
 * plan an edit with editIniValues and read it back through bytes() and size(); edited then repeats
 * the plan in small read pieces, which must make no difference. The test of piece boundaries calls
 * editIniValues itself to choose the sizes. The last test uses editIniFile with a source whose
 * content differs the second time it is opened.
 */
#include "files/ini_writer.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// A literal with its embedded zero bytes.
template <std::size_t N>
std::string bytes(const char (&literal)[N]) {
  // N counts the literal's closing zero, hence N - 1. The length has to be passed: built from the
  // pointer alone, "T\0X" would end at its first zero byte as "T".
  return std::string(literal, N - 1);
}

// The piece sizes every case is read in besides the default: a key, a
// line end, a UTF-8 sequence and a UTF-16 code unit or surrogate pair each
// fall across a boundary somewhere among them.
constexpr std::size_t kSmallPieces[] = {1, 2, 3, 5};

// The file's bytes with the values set, read in the default pieces; the
// same bytes and size are expected in every small piece size.
std::string edited(std::string_view before, std::string_view section, const std::vector<files::IniEntry>& entries) {
  const files::IniEdit edit = files::editIniValues(before, section, entries);
  const std::string whole = edit.bytes();
  EXPECT_EQ(edit.size(), whole.size());
  for (const std::size_t piece : kSmallPieces) {
    // The small pieces are held against the default reading, not against the expected text; the
    // caller compares the returned bytes with that.
    const files::IniEdit inPieces = files::editIniValues(before, section, entries, piece);
    EXPECT_EQ(inPieces.bytes(), whole) << "in pieces of " << piece;
    EXPECT_EQ(inPieces.size(), whole.size()) << "in pieces of " << piece;
  }
  return whole;
}

// The file's bytes with one text value set.
std::string withValue(std::string_view before, std::string_view section, const std::string& key, std::string_view value) {
  // The value form is left out of the entry, so these cases also rely on its default being plain
  // text, not Base64.
  return edited(before, section, {{key, value}});
}

// Names match whatever their letter case, and the file's spelling stays: "transactionid = old"
// becomes "transactionid =new", where the blank after the = goes with the old value. A missing key
// is put behind the section's last entry, before the blank line that follows it. Added lines take
// the line end the file already has, and LF in an empty file.
TEST(IniWriter, SetsOneKeyAndLeavesTheRest) {
  // A value must not be able to start a line of its own, so each control character becomes one
  // space: CR LF gives two, while C2 9B, one character in two bytes, gives one. The no-break space
  // C2 A0 is no control and stays. Literals are split after some escapes because "\x9B31" would be
  // read as one long hex number.
  struct Case { const char* name; std::string before, section, key, value, after; } cases[] = {
      {"new file", "", "Response", "TRANSACTIONID", "T1", "[Response]\nTRANSACTIONID=T1\n"},
      {"replace, others kept", "[Other]\nx=1\n[Response]\nA=1\nTRANSACTIONID=old\nB=2\n", "Response", "TRANSACTIONID", "new",
       "[Other]\nx=1\n[Response]\nA=1\nTRANSACTIONID=new\nB=2\n"},
      {"key spelling and blanks kept", "[response]\ntransactionid = old\n", "Response", "TRANSACTIONID", "new",
       "[response]\ntransactionid =new\n"},
      {"missing key goes behind the section's last entry", "[Response]\nA=1\n\n[Other]\nx=1\n", "Response", "B", "2",
       "[Response]\nA=1\nB=2\n\n[Other]\nx=1\n"},
      {"missing section at the end, CR LF kept", "[Other]\r\nx=1\r\n", "Response", "A", "1",
       "[Other]\r\nx=1\r\n[Response]\r\nA=1\r\n"},
      {"unterminated last line", "[Other]\nx=1", "Response", "A", "1", "[Other]\nx=1\n[Response]\nA=1\n"},
      {"unterminated key in its section", "[Response]\nA=1", "Response", "B", "2", "[Response]\nA=1\nB=2\n"},
      {"empty value is a present key", "[Response]\nA=1\n", "Response", "A", "", "[Response]\nA=\n"},
      {"line breaks in a value become spaces", "", "Response", "A", "x\r\n[Evil]\nk=v", "[Response]\nA=x  [Evil] k=v\n"},
      {"NUL and other controls become spaces", "", "Response", "A", bytes("T\0X\x01\x1b\x7f"),
       "[Response]\nA=T X   \n"},
      {"C1 controls and line separators become spaces", "", "Response", "A",
       "a\xC2\x9B" "31mb\xC2\x85" "c\xE2\x80\xA8" "d\xE2\x80\xA9" "e\xC2\xA0" "f", "[Response]\nA=a 31mb c d e\xC2\xA0" "f\n"},
      {"CR-only line ends kept and the old value replaced", "[Other]\rx=1\r[Response]\rA=old\rB=2\r", "Response", "A", "new",
       "[Other]\rx=1\r[Response]\rA=new\rB=2\r"},
      {"CR-only file gets a new section in its style", "[Other]\rx=1\r", "Response", "A", "1",
       "[Other]\rx=1\r[Response]\rA=1\r"},
      {"commented key is not the key", "[Response]\n;A=1\n", "Response", "A", "2", "[Response]\n;A=1\nA=2\n"},
      {"the same key in another section stays", "[Other]\nTRANSACTIONID=x\n[Response]\nTRANSACTIONID=old\n", "Response",
       "TRANSACTIONID", "new", "[Other]\nTRANSACTIONID=x\n[Response]\nTRANSACTIONID=new\n"},
      {"the key only in another section is added to its own", "[Other]\nA=x\n[Response]\nB=2\n", "Response", "A", "new",
       "[Other]\nA=x\n[Response]\nB=2\nA=new\n"},
      {"only the first of repeated sections", "[Response]\nA=1\n[Response]\nA=9\n", "Response", "A", "2",
       "[Response]\nA=2\n[Response]\nA=9\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(withValue(c.before, c.section, c.key, c.value), c.after) << c.name;
}

// The value set is U+0151, whose bytes tell which encoding the file was taken for: C5 91 in UTF-8,
// 51 01 in UTF-16 LE, 01 51 in UTF-16 BE, F5 in windows-1250. A BOM outweighs the content: the
// first case stays UTF-8 despite its invalid FF and C3.
TEST(IniWriter, BytesOutsideTheValuesNeverChange) {
  // With an odd last byte the new line goes in ahead of it; behind it, each added code unit would
  // start one byte off.
  struct Case { const char* name; std::string before, after; } cases[] = {
      {"invalid UTF-8 in another section of a BOM file", "\xEF\xBB\xBF[O]\nx=\xFF\xC3\n[R]\nA=1\n",
       "\xEF\xBB\xBF[O]\nx=\xFF\xC3\n[R]\nA=\xC5\x91\n"},
      {"unpaired surrogate in UTF-16", bytes("\xFF\xFE[\0O\0]\0\n\0x\0=\0\x00\xD8\n\0"),
       bytes("\xFF\xFE[\0O\0]\0\n\0x\0=\0\x00\xD8\n\0[\0R\0]\0\n\0A\0=\0\x51\x01\n\0")},
      {"odd last byte of UTF-16 stays last", bytes("\xFE\xFF\0[\0R\0]\0\n\x41"),
       bytes("\xFE\xFF\0[\0R\0]\0\n\0A\0=\x01\x51\0\n\x41")},
      {"unterminated last line of UTF-16 in another section", bytes("\xFF\xFE[\0R\0]\0\n\0[\0O\0]\0\n\0x\0=\0" "1\0"),
       bytes("\xFF\xFE[\0R\0]\0\n\0A\0=\0\x51\x01\n\0[\0O\0]\0\n\0x\0=\0" "1\0")},
      {"windows-1250 whose only other byte sits in the value", "[O]\nx=\xC3\xA9\n[R]\nA=\xF5\n",
       "[O]\nx=\xC3\xA9\n[R]\nA=\xF5\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(withValue(c.before, "R", "A", "\xC5\x91"), c.after) << c.name;
}

// Deciding again after A=1 would find plain ASCII, and B would come out as C5 91, the UTF-8 form.
TEST(IniWriter, EncodingOfTheFileAsItWasHoldsForEveryKey) {
  // The first key removes the file's only non-UTF-8 byte; the second is
  // still written in windows-1250.
  EXPECT_EQ(edited("[R]\nA=\xF5\nB=x\n", "R", {{"A", "1"}, {"B", "\xC5\x91"}}), "[R]\nA=1\nB=\xF5\n");
}

TEST(IniWriter, KeepsTheFileEncoding) {
  const std::string utf16 = bytes("\xFF\xFE[\0R\0]\0\r\0\n\0A\0=\0\x51\x01\r\0\n\0");
  // The expected text is the input unchanged plus one line, so the BOM is not repeated and the
  // line end is CR LF in two-byte units.
  EXPECT_EQ(withValue(utf16, "R", "B", "x"),
            utf16 + bytes("B\0=\0x\0\r\0\n\0"));
  EXPECT_EQ(withValue("[R]\nA=\xF5\n", "R", "B", "\xC5\x91"), "[R]\nA=\xF5\nB=\xF5\n");
  // The section name is recognised right behind the BOM; otherwise a second [R] would be added at
  // the end.
  EXPECT_EQ(withValue("\xEF\xBB\xBF[R]\n", "R", "B", "1"), "\xEF\xBB\xBF[R]\nB=1\n");
}

TEST(IniWriter, Base64ValuesAreWrittenAsTheirTextInTheFileEncoding) {
  // Base64 texts as RFC 4648 spells them: "<a/>" is "PGEvPg==", and zero
  // bytes are "A"s, padded; 150,001 bytes cross the encoder's pieces.
  const std::string zeros(150'001, '\0');
  // 150,000 zero bytes make 50,000 groups of three, each four letters, so 200,000 "A"s; the one
  // byte left over gives "AA==".
  const std::string zerosText = std::string(200'000, 'A') + "AA==";
  // The cases keep only views of answer and zeros, so both strings must live until the loop is
  // done.
  const std::string answer = "<a/>";
  struct Case { const char* name; std::string before; std::string_view value; std::string after; } cases[] = {
      {"UTF-8, beside a text value", "[R]\nA=old\n", answer, "[R]\nA=PGEvPg==\nT=ID1\n"},
      {"UTF-16 LE, one code unit a letter", bytes("\xFF\xFE[\0R\0]\0\n\0"), answer,
       bytes("\xFF\xFE[\0R\0]\0\n\0A\0=\0P\0G\0E\0v\0P\0g\0=\0=\0\n\0T\0=\0I\0D\0" "1\0\n\0")},
      {"empty", "", "", "[R]\nA=\nT=ID1\n"},
      {"in pieces, padded", "", zeros, "[R]\nA=" + zerosText + "\nT=ID1\n"},
  };
  for (const auto& c : cases) {
    // Only A carries the Base64 form; T shows that the form belongs to one entry and that added
    // keys keep the order they are given in.
    EXPECT_EQ(edited(c.before, "R", {{"A", c.value, files::ValueForm::Base64}, {"T", "ID1"}}), c.after) << c.name;
  }
}

TEST(IniWriter, EveryPieceBoundaryGivesTheSameFile) {
  // Each file read in every piece size up to its length: each boundary
  // falls once inside the key, the old value, a CR LF, a UTF-8 sequence or
  // a UTF-16 surrogate pair.
  struct Case { const char* name; std::string before, after; } cases[] = {
      {"CR LF, key replaced and key added", "[O]\r\nx=1\r\n[R]\r\nA=old\r\n\r\n", "[O]\r\nx=1\r\n[R]\r\nA=\xC5\x91\r\nB=2\r\n\r\n"},
      {"UTF-8 sequences of two, three and four bytes stay UTF-8", "[O]\nx=\xC5\x91\xE2\x82\xAC\xF0\x9F\x98\x80\n[R]\nA=1\n",
       "[O]\nx=\xC5\x91\xE2\x82\xAC\xF0\x9F\x98\x80\n[R]\nA=\xC5\x91\nB=2\n"},
      {"a sequence cut short by a line end is windows-1250", "[O]\nx=\xE2\x82\n[R]\n", "[O]\nx=\xE2\x82\n[R]\nA=\xF5\nB=2\n"},
      {"a sequence cut short by the file's end is windows-1250", "[R]\nx=\xF0\x9F\x98", "[R]\nx=\xF0\x9F\x98\nA=\xF5\nB=2\n"},
      {"an overlong sequence is windows-1250", "[R]\nx=\xE0\x80\xAF\n", "[R]\nx=\xE0\x80\xAF\nA=\xF5\nB=2\n"},
      {"UTF-16 surrogate pair beside the key", bytes("\xFF\xFE[\0R\0]\0\r\0\n\0x\0=\0\x3D\xD8\x00\xDE\r\0\n\0A\0=\0o\0\r\0\n\0"),
       bytes("\xFF\xFE[\0R\0]\0\r\0\n\0x\0=\0\x3D\xD8\x00\xDE\r\0\n\0A\0=\0\x51\x01\r\0\n\0B\0=\0" "2\0\r\0\n\0")},
      {"UTF-16 BE, odd last byte", bytes("\xFE\xFF\0[\0R\0]\0\r\0\n\0A\0=\0o\x41"),
       bytes("\xFE\xFF\0[\0R\0]\0\r\0\n\0A\0=\x01\x51\0\r\0\n\0B\0=\0" "2\0\r\0\n\x41")},
  };
  for (const auto& c : cases) {
    // The last size is the file's whole length, which reads it in a single piece.
    for (std::size_t piece = 1; piece <= c.before.size(); ++piece) {
      // A is replaced where the file has it and added where not, and B is always added, so one
      // pass has to place both kinds of change.
      const files::IniEdit edit = files::editIniValues(c.before, "R", {{"A", "\xC5\x91"}, {"B", "2"}}, piece);
      EXPECT_EQ(edit.bytes(), c.after) << c.name << ", in pieces of " << piece;
      EXPECT_EQ(edit.size(), c.after.size()) << c.name << ", in pieces of " << piece;
    }
  }
}

TEST(IniWriter, LongLinesAreReadByTheirNamesAlone) {
  // Names are compared without holding their lines: blanks around them may
  // be longer than any piece, and a longer name is another name.
  const std::string blanks(100'000, ' ');
  // Matching only the start of a name would overwrite the value of AA; here that line stays and A
  // is added behind it.
  struct Case { const char* name; std::string before, after; } cases[] = {
      {"blanks before the key", "[R]\n" + blanks + "A=old\n", "[R]\n" + blanks + "A=new\n"},
      {"blanks between the key and =", "[R]\nA" + blanks + "=old\n", "[R]\nA" + blanks + "=new\n"},
      {"blanks inside the brackets", "[" + blanks + "R" + blanks + "]\n", "[" + blanks + "R" + blanks + "]\nA=new\n"},
      {"a longer key that begins with the key", "[R]\nAA" + blanks + "=x\n", "[R]\nAA" + blanks + "=x\nA=new\n"},
      {"a key after a long line", "[R]\nB=" + std::string(100'000, 'Q') + "\nA=old\n",
       "[R]\nB=" + std::string(100'000, 'Q') + "\nA=new\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(withValue(c.before, "R", "A", "new"), c.after) << c.name;
}

TEST(IniWriter, AFileChangedBetweenTheTwoReadingsIsNotWritten) {
  // Planned on one content, read again as another of the same length.
  int opened = 0;
  // The count is held by reference, so it goes on from the planning to the later reading: the
  // first opening gives the line with A, the next ones the line with B.
  const files::IniSource source = [&opened] {
    return files::iniSourceOf(opened++ == 0 ? std::string_view("[R]\nA=1\n") : std::string_view("[R]\nB=1\n"))();
  };
  const files::IniEdit edit = files::editIniFile(source, "R", {{"A", "2"}});
  // Only bytes() may throw, since planning saw sound content. The length is the same both times,
  // so comparing lengths would miss the change, and the 2 would end up as the value of B.
  EXPECT_THROW(edit.bytes(), std::runtime_error);
}

}  // namespace
