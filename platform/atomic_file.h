#pragma once
// Writing the result file so that it is never torn and never mixed: the
// new content goes into a temporary file beside it, owner-only and
// unnamed while it is written, which then replaces the file by rename.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "codec/byte_sink.h"
#include "platform/local_file.h"

namespace platform {

// Where a write to `path` goes: the path itself, or the target of a link
// that may be followed (linkMayBeFollowed), followed through chains of
// links; a dangling link gives its target, which the write then creates.
// Throws RunRefusal for a link that may not be followed, or that changes
// or loops while it is followed.
std::string resolveForWriting(const std::string& path);

// A name for the temporary file that replaces `path`, in its directory:
// ".Output.ini.invoice-report-" and ten random letters and digits, then
// ".tmp". A new one each time, so that nobody can take it in advance.
std::string temporaryNameFor(const std::string& path);

// Whether the file name (without directory) is one that temporaryNameFor
// gives for `path`, or that earlier versions gave
// (".Output.ini.invoice-report.tmp", ".invoice-report.XXXXXX").
bool isTemporaryNameFor(const std::string& path, std::string_view name);

// Removes temporary files that a killed run of this user left beside
// `path`; other users' files are theirs to remove. Call with the results
// locked, so that no other run's temporary is taken.
void removeStaleTemporaries(const std::string& path);

// Whether replaceFileSafely could write `path`, by the same rules; asked
// before anything is sent, so that a run that cannot record its results
// does not ask the service for them.
bool resultFileWritable(const std::string& path, const FileStatus* existing);

// A file's new content made while it is written, so that it need not be
// held whole: its length, known in advance (a rewrite in place reserves
// it), and what hands its bytes to a sink, in order.
// Whether the content is read from the very file it replaces while it is
// written: a rewrite in place must then make it whole before a byte of
// the file changes.
enum class ContentOrigin { Independent, TheFileItReplaces };

struct FileContent {
  std::uint64_t size;
  std::function<void(const codec::ByteSink&)> writeTo;
  ContentOrigin origin = ContentOrigin::Independent;
};

// The content made once and kept in `held`, for a rewrite in place of the
// file it is read from.
inline FileContent heldWhole(const FileContent& content, std::string& held) {
  held.clear();
  held.reserve(content.size);
  content.writeTo([&](std::string_view bytes) { held.append(bytes); });
  return FileContent{content.size, [&held](const codec::ByteSink& sink) { sink(held); }};
}

// Replaces the content of `path` (already resolved, not a link) at once.
// `existing` is the file as it was read (opened without following a link),
// or null when there was none: the new file gets its mode and, where the
// program may set it, its owner; a new one is readable by its owner only.
// A file that is no longer the one read is not rewritten. A file or directory not
// writable by its mode bits is refused even where the kernel would let
// root write. When the directory cannot take a new file but the file is
// writable, the file is rewritten in place, its new length reserved first
// so that a full disk fails before anything is changed. Throws
// std::runtime_error when the file cannot be written, or when the content
// hands on other than its size; the file is then left as it was.
void replaceFileSafely(const std::string& path, const FileContent& content, const FileStatus* existing);

inline void replaceFileSafely(const std::string& path, std::string_view bytes, const FileStatus* existing) {
  replaceFileSafely(path, FileContent{bytes.size(), [bytes](const codec::ByteSink& sink) { sink(bytes); }}, existing);
}

}  // namespace platform
