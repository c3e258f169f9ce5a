/*
 * Carries out a planned edit by reading the file a second time and merging the plan's changes into
 * the passing bytes. The plan is made from a first reading, and both its order of changes and its
 * byte offsets steer the merge. The checksum, the size and the count of changes used then show
 * whether both readings saw the same file.
 */
#include "files/ini_writer.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "codec/base64_stream.h"
#include "codec/running_digest.h"
#include "codec/utf8.h"

namespace files {

std::uint64_t IniEdit::size() const {
  std::uint64_t total = plan_.fileSize;
  // The arithmetic is unsigned and may wrap on the way, yet the sum comes out right: 2 bytes in
  // place of 5 lower the total by 3.
  for (const IniChange& change : plan_.changes) total += insertedSize(change, plan_.wide) - (change.resume - change.at);
  return total;
}

void IniEdit::writeInserted(const IniChange& change, const codec::ByteSink& sink) const {
  for (const IniInsert& insert : change.inserted) {
    if (insert.kind == IniInsert::Kind::Made) {
      if (!insert.made.empty()) sink(insert.made);
      continue;
    }
    // Base64 text is ASCII: as it stands in UTF-8 and windows-1250, one
    // code unit a letter in UTF-16.
    const std::optional<codec::Utf16Order> wide = plan_.wide;
    codec::Base64Stream stream(wide ? codec::ByteSink([&](std::string_view text) {
                                        sink(codec::utf8ToUtf16(text, *wide));
                                      })
                                    : sink);
    stream.write(insert.base64Of);
    stream.finish();
  }
}

void IniEdit::writeTo(const codec::ByteSink& sink) const {
  const IniReader read = source_();
  // At least one byte, because a read with no capacity returns 0, which would pass for the end of
  // the file.
  const std::size_t pieceBytes = std::max<std::size_t>(pieceBytes_, 1);
  const auto buffer = std::make_unique_for_overwrite<char[]>(pieceBytes);
  codec::RunningDigest digest(codec::DigestKind::Crc32Decimal);
  const std::vector<IniChange>& changes = plan_.changes;
  std::size_t next = 0;          // the next change
  std::uint64_t start = 0;       // the piece's first byte in the file
  std::uint64_t skipUntil = 0;   // bytes before it gave way to a change
  for (;;) {
    const std::size_t n = read(buffer.get(), pieceBytes);
    if (n == 0) break;
    const std::string_view piece(buffer.get(), n);
    digest.update(piece);
    const std::uint64_t end = start + n;
    // A change may span pieces. With pieces of 8 bytes and a change from 10 to 14, the first piece
    // passes whole; the second passes 8 to 10, writes the insert, skips to 14 and passes 14 to 16.
    for (std::uint64_t at = start; at < end;) {
      if (at < skipUntil) {
        at = std::min(end, skipUntil);
        continue;
      }
      const std::uint64_t stop = next < changes.size() ? std::min(end, changes[next].at) : end;
      if (stop > at) {
        sink(piece.substr(at - start, stop - at));
        at = stop;
        continue;
      }
      writeInserted(changes[next], sink);
      skipUntil = changes[next].resume;
      ++next;
    }
    start = end;
  }
  // A change at the very end of the file, such as an added section, lies in no piece and is
  // written here.
  for (; next < changes.size() && changes[next].at <= start; ++next) writeInserted(changes[next], sink);
  // By now the sink has received everything, so when this throws, the caller must discard what was
  // written.
  if (start != plan_.fileSize || next != changes.size() || digest.finish() != plan_.checksum) {
    throw std::runtime_error("the file changed while it was being rewritten; it was left as it was");
  }
}

std::string IniEdit::bytes() const {
  std::string bytes;
  bytes.reserve(size());
  writeTo([&](std::string_view piece) { bytes.append(piece); });
  return bytes;
}

IniEdit editIniFile(IniSource source, std::string_view section, const std::vector<IniEntry>& entries,
                    std::size_t pieceBytes) {
  // Planning opens the source for the first reading, so it must come before the source is moved
  // into the edit.
  IniEditPlan plan = planIniEdit(source, section, entries, pieceBytes);
  return IniEdit(std::move(source), std::move(plan), pieceBytes);
}

IniEdit editIniValues(std::string_view fileBytes, std::string_view section, const std::vector<IniEntry>& entries,
                      std::size_t pieceBytes) {
  return editIniFile(iniSourceOf(fileBytes), section, entries, pieceBytes);
}

}  // namespace files
