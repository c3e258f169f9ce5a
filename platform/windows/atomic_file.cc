/*
 * Replaces a result file on Windows so that readers find either the old content or the new.
 * replaceFileSafely writes and flushes a temporary file beside the target, then swaps it in. Where
 * the directory refuses a new file, an existing target is rewritten in place instead, which does
 * not have that all-or-nothing property. resolveForWriting finds the real target behind a link,
 * and removeStaleTemporaries clears leftovers by name and owner. Most failures while writing throw
 * std::runtime_error; a path that cannot be resolved throws RunRefusal.
 */
#include "platform/atomic_file.h"

#include <windows.h>

#include <cstdint>
#include <stdexcept>

#include "platform/windows/wide_text.h"
#include "platform/windows/windows_files.h"
#include "state/run_refusal.h"

namespace platform {
namespace {

// The default argument is evaluated at the call, before the message is built. A caller that makes
// another system call after the failure must save the error first and pass it.
[[noreturn]] void fail(const std::string& path, const char* what, DWORD error = GetLastError()) {
  throw std::runtime_error("cannot write " + path + ": " + what + ": " + lastErrorText(error));
}

bool writeAll(HANDLE handle, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD wrote = 0;
    // WriteFile takes a 32-bit count, so a request is capped at 1 GiB: 2.5 GiB goes out as 1, 1
    // and 0.5 when each write is complete.
    const DWORD ask = bytes.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(bytes.size());
    if (!WriteFile(handle, bytes.data(), ask, &wrote, nullptr)) return false;
    bytes.remove_prefix(wrote);
  }
  return true;
}

// Writes the content from the file's position; false when a write fails
// or the content hands on other than its size.
bool writeContent(HANDLE handle, const FileContent& content) {
  std::uint64_t length = 0;
  bool written = true;
  content.writeTo([&](std::string_view bytes) {
    // After a failed write the remaining pieces are still received but no longer written.
    if (written) written = writeAll(handle, bytes);
    length += bytes.size();
  });
  if (written && length != content.size) {
    // No system call failed here, so an error is set for the callers, which report GetLastError.
    SetLastError(ERROR_WRITE_FAULT);
    return false;
  }
  return written;
}

// The temporary file, complete and flushed to disk; nothing when the
// directory does not let this user make a file.
bool writeTemporary(const std::string& temporary, const FileContent& content) {
  const std::wstring wide = wideOf(temporary);
  // CREATE_NEW fails on an existing name, so no other file is overwritten; share mode 0 keeps
  // others from opening this one while it is written.
  const Handle file(CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) {
    // Only this error returns false, which lets replaceFileSafely try the rewrite in place;
    // others, such as a missing directory, throw.
    if (GetLastError() == ERROR_ACCESS_DENIED) return false;
    fail(temporary, "temporary file");
  }
  bool written = false;
  try {
    written = writeContent(file.get(), content) && FlushFileBuffers(file.get());
  } catch (...) {
    DeleteFileW(wide.c_str());
    throw;
  }
  if (!written) {
    const DWORD error = GetLastError();
    DeleteFileW(wide.c_str());
    fail(temporary, "write", error);
  }
  return true;
}

// The new content takes the file's place at once. ReplaceFileW keeps the
// replaced file's attributes and access control list.
std::wstring fullPathOf(const std::string& path) {
  const std::wstring wide = wideOf(path);
  // The first call returns the length with the terminator, the second the length without it: for
  // C:\a.txt 9, then 8. If the second call fails or the path no longer fits, the path is used as
  // given.
  const DWORD length = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  std::wstring full(length, L'\0');
  const DWORD written = GetFullPathNameW(wide.c_str(), length, full.data(), nullptr);
  if (written == 0 || written >= length) return wide;
  full.resize(written);
  return full;
}

// ReplaceFileW needs a target that exists. MoveFileExW, without the flag to replace, fails if a
// file has appeared at the target since it was found missing, so that file is not overwritten.
void replaceByTemporary(const std::string& path, const std::string& temporary, bool exists) {
  const std::wstring target = fullPathOf(path);
  const std::wstring replacement = fullPathOf(temporary);
  const BOOL done = exists ? ReplaceFileW(target.c_str(), replacement.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                                          nullptr, nullptr)
                           : MoveFileExW(replacement.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH);
  if (!done) {
    // Read before DeleteFileW, which may set another error.
    const DWORD error = GetLastError();
    DeleteFileW(replacement.c_str());
    fail(path, "replace", error);
  }
}

// Overwrites the existing file itself. A failure after the length is set can leave it partly
// written, so the checks that can refuse come first.
void rewriteInPlace(const std::string& path, const FileStatus& existing, const FileContent& content) {
  // Opening the reparse point itself means that a link put in the file's place is not followed.
  const Handle file(CreateFileW(wideOf(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_WRITE_THROUGH, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) fail(path, "open");
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file.get(), &info)) fail(path, "examine");
  // The index comes in two 32-bit halves: high 1 and low 2 make 4294967298. With the volume's
  // serial number it shows whether this is still the file examined earlier.
  const unsigned long long index = (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  if (info.dwVolumeSerialNumber != existing.device || index != existing.inode) {
    fail(path, "replaced by another file while the run went on", ERROR_FILE_INVALID);
  }
  std::string held;
  // Content drawn from this same file must be held in memory before the file is resized and
  // overwritten, or its source would be destroyed while being read.
  const FileContent whole = content.origin == ContentOrigin::TheFileItReplaces ? heldWhole(content, held) : content;
  // Reserve the length first: a full disk then fails before a byte changes.
  LARGE_INTEGER length{};
  length.QuadPart = static_cast<LONGLONG>(whole.size);
  // SetEndOfFile cuts as well as extends: when 40 bytes replace 100, the old tail goes here.
  if (!SetFilePointerEx(file.get(), length, nullptr, FILE_BEGIN) || !SetEndOfFile(file.get())) fail(path, "space");
  LARGE_INTEGER start{};
  // writeContent starts at the file's position, which the resizing left at the end, so it is moved
  // back first.
  if (!SetFilePointerEx(file.get(), start, nullptr, FILE_BEGIN) || !writeContent(file.get(), whole) ||
      !FlushFileBuffers(file.get())) {
    fail(path, "write");
  }
}

// What is at the path, looked at again for a short while when it cannot be
// examined: another run may be replacing the file at this very moment,
// which Windows does in steps (the old file pending deletion), and this
// look comes before the lock that makes runs take turns.
PathEntry settledEntryAt(const std::string& path) {
  // The first look comes before the loop, so at most 19 pauses follow, about 190 ms or somewhat
  // more.
  constexpr int kLooks = 20;
  PathEntry entry = entryAt(path);
  for (int look = 1; look < kLooks && entry == PathEntry::Unexaminable; ++look) {
    Sleep(10);
    entry = entryAt(path);
  }
  return entry;
}

}  // namespace

std::string resolveForWriting(const std::string& path) {
  const std::wstring wide = wideOf(path);
  const PathEntry entry = settledEntryAt(path);
  // A missing name or a plain file needs no resolving and keeps the caller's spelling.
  if (entry == PathEntry::Missing || entry == PathEntry::File) return path;
  if (entry == PathEntry::Unexaminable) {
    throw RunRefusal(path + ": there, but it cannot be opened (a link to something that does not exist?); nothing "
                            "was sent");
  }
  if (!linkMayBeFollowed(path)) throw RunRefusal(path + ": a link owned by another user is not followed");
  // The file the link or junction leads to, as the system resolves it.
  const Handle target(CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (target.get() == INVALID_HANDLE_VALUE) {
    throw RunRefusal(path + ": a link to something that does not exist; nothing was sent");
  }
  wchar_t resolved[32768];
  const DWORD length = GetFinalPathNameByHandleW(target.get(), resolved, 32768, FILE_NAME_NORMALIZED);
  // A result of 32768 or more is the size needed, not a length written, so the buffer holds no
  // usable path.
  if (length == 0 || length >= 32768) throw RunRefusal(path + ": the link cannot be followed; nothing was sent");
  std::wstring final(resolved, length);
  if (final.rfind(L"\\\\?\\", 0) == 0) final.erase(0, 4);
  return utf8Of(final);
}

void removeStaleTemporaries(const std::string& path) {
  const std::string directory = directoryOf(path);
  // The current directory needs no prefix, and a directory that already ends in a backslash, such
  // as C:\, gets no second one.
  const std::string prefix = directory == "." ? std::string() : directory + (directory.ends_with('\\') ? "" : "\\");
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileW(wideOf(prefix + "*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  const std::string self = currentUser();
  do {
    const std::string name = utf8Of(found.cFileName);
    if (!isTemporaryNameFor(path, name)) continue;
    // The owner is that of the entry itself, not of a link's target. An unknown owner comes back
    // empty and the file is left alone.
    const std::string owner = ownerOf(prefix + name, FollowLink::No);
    if (!owner.empty() && owner == self) DeleteFileW(wideOf(prefix + name).c_str());
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

// An existing file needs any write bit: 0644 passes, 0444 does not. For a new file only the
// directory's existence is checked; a denied right to create files shows when writeTemporary
// tries.
bool resultFileWritable(const std::string& path, const FileStatus* existing) {
  if (existing != nullptr) return (existing->mode & 0222) != 0;
  const DWORD attributes = GetFileAttributesW(wideOf(directoryOf(path)).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

void replaceFileSafely(const std::string& path, const FileContent& content, const FileStatus* existing) {
  // Checked before anything is written, so a read-only file is left as it is and no temporary file
  // is made.
  if (existing != nullptr && (existing->mode & 0222) == 0) fail(path, "read-only", ERROR_ACCESS_DENIED);
  const std::string temporary = temporaryNameFor(path);
  if (writeTemporary(temporary, content)) return replaceByTemporary(path, temporary, existing != nullptr);
  // Reached when the directory refused the temporary file. Without an existing file there is
  // nothing to rewrite, so the call fails.
  if (existing != nullptr) return rewriteInPlace(path, *existing, content);
  fail(path, "directory is read-only", ERROR_ACCESS_DENIED);
}

}  // namespace platform
