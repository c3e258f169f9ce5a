/*
 * Replaces a file's content by one of two routes. Where the directory is writable, the content
 * goes to a temporary file that is synced and renamed over the path; otherwise an existing file is
 * rewritten in place. Failures travel through errno to fail, which puts its text into the
 * exception, so cleanup calls in between must save and restore it. Links are resolved by a
 * separate call that has to come first.
 */
#include "platform/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "platform/local_file.h"
#include "platform/posix/file_descriptor.h"
#include "state/run_refusal.h"

namespace platform {
namespace {

[[noreturn]] void fail(const std::string& path, const char* what) {
  throw std::runtime_error("cannot write " + path + ": " + what + ": " + std::strerror(errno));
}

bool writableByMode(const std::string& path, unsigned mode) {
  // access alone would let root write to a read-only file, so at least one write bit must be set
  // as well.
  return (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0 && access(path.c_str(), W_OK) == 0;
}

bool writeAll(int fd, std::string_view bytes, off_t offset) {
  while (!bytes.empty()) {
    // pwrite may take only part of the bytes, so the loop goes on from the new offset.
    const ssize_t n = pwrite(fd, bytes.data(), bytes.size(), offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
    offset += n;
  }
  return true;
}

// Writes the content from the file's start; false when a write fails
// (errno tells why) or the content hands on other than its size.
bool writeContent(int fd, const FileContent& content) {
  off_t offset = 0;
  bool written = true;
  content.writeTo([&](std::string_view bytes) {
    if (written) written = writeAll(fd, bytes, offset);
    // Counted even after a failed write, since the producer cannot be stopped through the sink.
    offset += static_cast<off_t>(bytes.size());
  });
  if (written && static_cast<std::uint64_t>(offset) != content.size) {
    // No system call failed here, so errno is set for the message that fail builds.
    errno = EIO;
    return false;
  }
  return written;
}

void syncDirectory(const std::string& directory) {
  const FileDescriptor dir(open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // Makes the rename itself durable; a failure is ignored because the new file is already in
  // place.
  if (dir.get() >= 0) (void)fsync(dir.get());
}

// An unnamed file in the directory while it is written, so that a kill
// leaves nothing behind; it gets its temporary name only when complete.
// Returns -1 where the file system or kernel cannot do this.
int writeUnnamed(const std::string& directory, const std::string& temporary, const FileContent& content) {
  FileDescriptor fd(open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, S_IRUSR | S_IWUSR));
  if (fd.get() < 0) return -1;
  // A failed write throws instead of returning -1, so the named route is not tried after it.
  if (!writeContent(fd.get(), content) || fsync(fd.get()) != 0) fail(temporary, "write");
  if (linkat(fd.get(), "", AT_FDCWD, temporary.c_str(), AT_EMPTY_PATH) == 0) return fd.release();
  // Linking by an empty path can need a privilege; the descriptor's /proc link is the way that
  // works without it.
  const std::string self = "/proc/self/fd/" + std::to_string(fd.get());
  if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0) return fd.release();
  return -1;
}

int writeNamed(const std::string& temporary, const FileContent& content) {
  // O_EXCL and O_NOFOLLOW make the open fail if anything, even a link, already has the name.
  FileDescriptor fd(open(temporary.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR));
  if (fd.get() < 0) fail(temporary, "temporary file");
  bool written = false;
  try {
    written = writeContent(fd.get(), content) && fsync(fd.get()) == 0;
  } catch (...) {
    unlink(temporary.c_str());
    throw;
  }
  if (!written) {
    const int saved = errno;
    unlink(temporary.c_str());
    errno = saved;
    fail(temporary, "write");
  }
  return fd.release();
}

void replaceByRename(const std::string& path, const FileStatus* existing, const FileContent& content) {
  const std::string directory = directoryOf(path);
  const std::string temporary = temporaryNameFor(path);
  int written = writeUnnamed(directory, temporary, content);
  // The content may be produced a second time here, when the unnamed file was written but could
  // not be linked, so writeTo must be repeatable.
  if (written < 0) written = writeNamed(temporary, content);
  const FileDescriptor fd(written);
  if (rename(temporary.c_str(), path.c_str()) != 0) {
    const int saved = errno;
    unlink(temporary.c_str());
    errno = saved;
    fail(path, "rename");
  }
  // Owner-only until it is the result file; then the mode the file had.
  if (existing != nullptr) {
    (void)!fchown(fd.get(), existing->owner, existing->group);  // only root can; others keep theirs
    (void)fchmod(fd.get(), existing->mode);
  }
  syncDirectory(directory);
}

void rewriteInPlace(const std::string& path, const FileStatus& existing, const FileContent& content) {
  // Opened without O_TRUNC, so the old bytes survive the checks below; O_NONBLOCK keeps a FIFO put
  // in its place from hanging the open.
  const FileDescriptor fd(open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) fail(path, "open");
  struct stat opened {};
  if (fstat(fd.get(), &opened) != 0) fail(path, "examine");
  // Device and inode together identify the file, so one swapped in since it was read is refused.
  if (opened.st_dev != existing.device || opened.st_ino != existing.inode) {
    errno = ESTALE;
    fail(path, "replaced by another file while the run went on");
  }
  // Declared before the content that refers to it, because heldWhole's sink reads from this string
  // when the writing happens.
  std::string held;
  const FileContent whole = content.origin == ContentOrigin::TheFileItReplaces ? heldWhole(content, held) : content;
  const auto length = static_cast<off_t>(whole.size);
  // Reserve the space first: a full disk then fails before a byte changes.
  if (length > opened.st_size) {
    // posix_fallocate returns its error instead of setting errno. EOPNOTSUPP and EINVAL are let
    // through, and the write then goes ahead without a reservation.
    const int reserved = posix_fallocate(fd.get(), 0, length);
    if (reserved != 0 && reserved != EOPNOTSUPP && reserved != EINVAL) {
      errno = reserved;
      fail(path, "space");
    }
  }
  // The truncation drops the old tail: 300 bytes written over 500 would otherwise leave the last
  // 200.
  if (!writeContent(fd.get(), whole) || ftruncate(fd.get(), length) != 0 || fsync(fd.get()) != 0) fail(path, "write");
}

}  // namespace

std::string resolveForWriting(const std::string& path) {
  std::string current = path;
  for (int depth = 0; depth < 16; ++depth) {
    struct stat st {};
    // A path that does not exist ends the walk too, which is how a dangling link yields its
    // target.
    if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    if (!linkMayBeFollowed(current)) {
      throw RunRefusal(path + ": a link owned by another user is not followed");
    }
    char target[PATH_MAX];
    const ssize_t n = readlink(current.c_str(), target, sizeof target - 1);
    if (n < 0) throw RunRefusal(path + ": the link changed while it was read; nothing was sent");
    const std::string next(target, static_cast<std::size_t>(n));
    // A relative target counts from the link's own directory: "out/a.ini" pointing to "b.ini"
    // becomes "out/b.ini".
    current = (next.starts_with('/') || current.find('/') == std::string::npos)
                  ? next
                  : directoryOf(current) + "/" + next;
  }
  throw RunRefusal(path + ": a chain of more than 16 links; nothing was sent");
}

void removeStaleTemporaries(const std::string& path) {
  const std::string directory = directoryOf(path);
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) return;
  const uid_t self = geteuid();
  while (const dirent* entry = readdir(dir)) {
    if (!isTemporaryNameFor(path, entry->d_name)) continue;
    struct stat st {};
    // Examined without following links, so the owner compared is that of the entry itself.
    if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_uid != self) continue;
    unlinkat(dirfd(dir), entry->d_name, 0);
  }
  closedir(dir);
}

bool resultFileWritable(const std::string& path, const FileStatus* existing) {
  if (existing != nullptr && !writableByMode(path, existing->mode)) return false;
  const std::string directory = directoryOf(path);
  struct stat dir {};
  // An existing writable file is enough, since it can be rewritten in place; a new one needs a
  // writable directory.
  return existing != nullptr || (stat(directory.c_str(), &dir) == 0 && writableByMode(directory, dir.st_mode));
}

void replaceFileSafely(const std::string& path, const FileContent& content, const FileStatus* existing) {
  const std::string directory = directoryOf(path);
  if (existing != nullptr && !writableByMode(path, existing->mode)) {
    errno = EACCES;
    fail(path, "read-only");
  }
  struct stat dir {};
  if (stat(directory.c_str(), &dir) != 0) fail(path, "directory");
  // Rename is preferred because readers then see either the old file or the new one, whole.
  if (writableByMode(directory, dir.st_mode)) return replaceByRename(path, existing, content);
  if (existing != nullptr) return rewriteInPlace(path, *existing, content);
  errno = EACCES;
  fail(path, "directory is read-only");
}

}  // namespace platform
