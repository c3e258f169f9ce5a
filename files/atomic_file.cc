/*
 * Replaces a file's content by writing a complete temporary beside it and renaming that over the
 * target, or rewrites the file in place when its directory takes no new entries. A caller whose
 * path may be a link passes it through resolveForWriting first, since replaceFileSafely refuses
 * whatever is not a regular file. The temporary's name follows from the target's, so a leftover of
 * a killed run can be found and removed, and two writers of one path must not overlap. System
 * errors travel in errno to fail, which turns them into exceptions.
 */
#include "files/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <stdexcept>

#include "files/local_file.h"
#include "state/run_refusal.h"

namespace files {
namespace {

// Reads errno for the message, so nothing that may change errno can come between the failure and
// this call; callers that clean up first save and restore it, and those that refuse on their own
// set it.
[[noreturn]] void fail(const std::string& path, const char* what) {
  throw std::runtime_error("cannot write " + path + ": " + what + ": " + std::strerror(errno));
}

// Both tests are needed: for root, access grants writing even on mode 0444, where the mode test
// gives 0 and refuses. For other users access decides whether the write bits apply to them.
bool writableByMode(const std::string& path, const struct stat& st) {
  return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0 && access(path.c_str(), W_OK) == 0;
}

std::string baseNameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Sole owner of a descriptor, closed on every way out, exceptions included; -1 means that it holds
// none. Copying is barred because two owners would close the same number twice.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd = -1) : fd_(fd) {}
  ~FileDescriptor() { reset(); }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  void reset(int fd = -1) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }
  // Hands the descriptor to the caller, who must close it from then on.
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// pwrite may take fewer bytes than offered, so view and offset move on together: if 4 of 10 bytes
// go at offset 0, the next call writes 6 at offset 4. On false, errno still tells the cause.
bool writeAll(int fd, std::string_view bytes, off_t offset) {
  while (!bytes.empty()) {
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

// Flushes the directory entry, without which a rename may be lost in a power cut. Failure is
// ignored because the new content is already in place by then.
void syncDirectory(const std::string& directory) {
  const FileDescriptor dir(open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) (void)fsync(dir.get());
}

// An unnamed file in the directory while it is written, so that a kill
// leaves nothing behind; it gets its temporary name only when complete.
// Returns -1 where the file system or kernel cannot do this.
int writeUnnamed(const std::string& directory, const std::string& temporary, std::string_view bytes) {
  FileDescriptor fd(open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, S_IRUSR | S_IWUSR));
  if (fd.get() < 0) return -1;
  // A failed write throws instead of returning -1, so writeNamed is not tried after it. The file
  // has no name yet, and closing the descriptor discards it.
  if (!writeAll(fd.get(), bytes, 0) || fsync(fd.get()) != 0) fail(temporary, "write");
  // Linking straight from the descriptor may need a privilege that an ordinary process lacks; the
  // way through /proc below is the second try.
  if (linkat(fd.get(), "", AT_FDCWD, temporary.c_str(), AT_EMPTY_PATH) == 0) return fd.release();
  const std::string self = "/proc/self/fd/" + std::to_string(fd.get());
  if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0) return fd.release();
  return -1;
}

int writeNamed(const std::string& temporary, std::string_view bytes) {
  // O_EXCL refuses a name that already exists, so the caller removes a leftover first.
  FileDescriptor fd(open(temporary.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR));
  if (fd.get() < 0) fail(temporary, "temporary file");
  if (!writeAll(fd.get(), bytes, 0) || fsync(fd.get()) != 0) {
    // unlink may overwrite errno, which fail still has to report.
    const int saved = errno;
    unlink(temporary.c_str());
    errno = saved;
    fail(temporary, "write");
  }
  return fd.release();
}

void replaceByRename(const std::string& path, const struct stat* existing, std::string_view bytes) {
  const std::string directory = directoryOf(path);
  const std::string temporary = temporaryNameFor(path);
  // A leftover under this name would make both linkat and the O_EXCL open fail.
  unlink(temporary.c_str());
  int written = writeUnnamed(directory, temporary, bytes);
  if (written < 0) written = writeNamed(temporary, bytes);
  // Kept open past the rename, so that owner and mode are set on the very file written, whatever
  // the path names by then.
  const FileDescriptor fd(written);
  if (rename(temporary.c_str(), path.c_str()) != 0) {
    const int saved = errno;
    unlink(temporary.c_str());
    errno = saved;
    fail(path, "rename");
  }
  // Owner-only until it is the result file; then the mode the file had.
  if (existing != nullptr) {
    (void)!fchown(fd.get(), existing->st_uid, existing->st_gid);  // only root can; others keep theirs
    (void)fchmod(fd.get(), existing->st_mode & 07777);
  }
  syncDirectory(directory);
}

void rewriteInPlace(const std::string& path, const struct stat& existing, std::string_view bytes) {
  const FileDescriptor fd(open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) fail(path, "open");
  const auto length = static_cast<off_t>(bytes.size());
  // Reserve the space first: a full disk then fails before a byte changes.
  if (length > existing.st_size) {
    // posix_fallocate returns its error instead of setting errno, hence the assignment before
    // fail. The two codes let through mean that the file system cannot reserve space; the write is
    // then tried without it.
    const int reserved = posix_fallocate(fd.get(), 0, length);
    if (reserved != 0 && reserved != EOPNOTSUPP && reserved != EINVAL) {
      errno = reserved;
      fail(path, "space");
    }
  }
  // ftruncate removes the tail of longer old content: with 60 bytes written over 100, the last 40
  // go.
  if (!writeAll(fd.get(), bytes, 0) || ftruncate(fd.get(), length) != 0 || fsync(fd.get()) != 0) fail(path, "write");
}

}  // namespace

// Follows links one at a time and returns the first path that is no link or does not exist, so a
// dangling link yields the place where its target is to be created. A path still unresolved after
// 16 links fails with ELOOP, which also ends a circle of links.
std::string resolveForWriting(const std::string& path) {
  std::string current = path;
  for (int depth = 0; depth < 16; ++depth) {
    struct stat st {};
    if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    if (!linkMayBeFollowed(current)) {
      throw RunRefusal(path + ": a link owned by another user is not followed");
    }
    char target[PATH_MAX];
    // readlink writes no terminating NUL; the string is built from the returned length.
    const ssize_t n = readlink(current.c_str(), target, sizeof target - 1);
    if (n < 0) fail(current, "link");
    const std::string next(target, static_cast<std::size_t>(n));
    // A relative target counts from the link's own directory: "out/a" pointing to "b/c" gives
    // "out/b/c".
    current = (next.starts_with('/') || current.find('/') == std::string::npos)
                  ? next
                  : directoryOf(current) + "/" + next;
  }
  errno = ELOOP;
  fail(path, "link");
}

// The name lies in the target's directory because rename cannot cross file systems: "out/r.ini"
// gives "out/.r.ini.invoice-report.tmp".
std::string temporaryNameFor(const std::string& path) {
  const std::string directory = directoryOf(path);
  return (path.find('/') == std::string::npos ? std::string() : directory + "/") + "." + baseNameOf(path) +
         ".invoice-report.tmp";
}

void removeStaleTemporaries(const std::string& path) {
  unlink(temporaryNameFor(path).c_str());
  // Earlier versions named their temporaries ".invoice-report.XXXXXX".
  const std::string directory = directoryOf(path);
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name = entry->d_name;
    // 22 is the 16 characters of the prefix plus the six that stood for the X's.
    if (name.size() == 22 && name.starts_with(".invoice-report.")) {
      unlinkat(dirfd(dir), entry->d_name, 0);
    }
  }
  closedir(dir);
}

void replaceFileSafely(const std::string& path, std::string_view bytes) {
  const std::string directory = directoryOf(path);
  struct stat existing {};
  // lstat does not follow a link, so a link left at the path is refused below rather than
  // replaced.
  const bool exists = lstat(path.c_str(), &existing) == 0;
  if (exists && !S_ISREG(existing.st_mode)) {
    errno = EINVAL;
    fail(path, "not a regular file");
  }
  // Renaming needs write permission on the directory alone; without this test a read-only file
  // would be replaced all the same.
  if (exists && !writableByMode(path, existing)) {
    errno = EACCES;
    fail(path, "read-only");
  }
  struct stat dir {};
  if (stat(directory.c_str(), &dir) != 0) fail(path, "directory");
  if (writableByMode(directory, dir)) return replaceByRename(path, exists ? &existing : nullptr, bytes);
  if (exists) return rewriteInPlace(path, existing, bytes);
  errno = EACCES;
  fail(path, "directory is read-only");
}

}  // namespace files
