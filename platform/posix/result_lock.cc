#include "platform/result_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/local_file.h"
#include "platform/lock_waiting.h"
#include "platform/posix/file_descriptor.h"
#include "state/run_refusal.h"

namespace platform {
namespace {

bool writableDirectory(const std::string& directory) { return access(directory.c_str(), W_OK) == 0; }

constexpr int kOpenFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// A lock file of this user's that its owner may not write (a run made it
// with the mode of a read-only result file) gets the owner's write
// permission back: it must never block the user's later runs. Never
// through a link, and never another user's file or one with other names.
bool restoreOwnersWrite(const std::string& lockPath) {
  for (const int access : {O_RDONLY, O_WRONLY}) {
    const FileDescriptor fd(open(lockPath.c_str(), access | kOpenFlags));
    if (fd.get() < 0) continue;
    struct stat st {};
    return fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && st.st_nlink == 1 &&
           fchmod(fd.get(), (st.st_mode & 0777) | S_IRUSR | S_IWUSR) == 0;
  }
  return false;
}

// The lock file, or the result file itself where the directory cannot take
// a new file; -1 with errno set when neither can be opened for writing.
// Never through a link. A lock file made now gets the result file's mode
// (owner-only when there is none), and its owner may always write it:
// whoever may write the results may take the lock, and nobody else.
int openLockTarget(const std::string& resultPath, const std::string& lockPath, const struct stat* result,
                   bool& identityWritable) {
  constexpr int kFlags = O_RDWR | kOpenFlags;
  identityWritable = true;
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int fd = open(lockPath.c_str(), kFlags);
    if (fd >= 0) return fd;
    if (errno == EACCES && attempt == 0 && restoreOwnersWrite(lockPath)) continue;
    if (errno != ENOENT) break;
    const int made = open(lockPath.c_str(), kFlags | O_CREAT | O_EXCL, S_IRUSR | S_IWUSR);
    if (made >= 0) {
      // fchmod, not the creation mode, which the umask would cut.
      (void)fchmod(made, (result != nullptr ? (result->st_mode & 0777) : 0) | S_IRUSR | S_IWUSR);
      return made;
    }
    if (errno != EEXIST) break;  // another run made it just now: open that one
  }
  const int fd = open(lockPath.c_str(), kFlags);
  if (fd >= 0 || result == nullptr || writableDirectory(directoryOf(resultPath))) return fd;
  identityWritable = false;
  return open(resultPath.c_str(), kFlags);
}

// A lock file that another user could have put there to make the run
// write into another file (a hard link), or to hold its runs up.
void refuseUnsafeLockFile(const std::string& lockPath, int fd, const struct stat* result) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) throw RunRefusal(lockPath + ": not a regular file; nothing was sent");
  if (st.st_nlink > 1) {
    throw RunRefusal(lockPath + ": has " + std::to_string(st.st_nlink) +
                     " links, so it may be another file's name; remove it; nothing was sent");
  }
  if (st.st_uid != geteuid() && (result == nullptr || st.st_uid != result->st_uid)) {
    throw RunRefusal(lockPath + ": owned by uid " + std::to_string(st.st_uid) +
                     ", neither this user nor the owner of the results; remove it; nothing was sent");
  }
}

struct flock wholeFile(short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  return lock;
}

// The user whose run holds the lock, as that run wrote it into the lock
// file ("pid uid"), written as "uid N"; empty while it is unknown.
std::string holderOf(int fd) {
  char text[64] = {};
  const ssize_t n = pread(fd, text, sizeof text - 1, 0);
  if (n <= 0) return {};
  unsigned long pid = 0;
  unsigned long uid = 0;
  if (std::sscanf(text, "%lu %lu", &pid, &uid) != 2) return {};
  return "uid " + std::to_string(uid);
}

void writeIdentity(int fd) {
  const std::string identity = std::to_string(getpid()) + " " + std::to_string(geteuid()) + "\n";
  if (ftruncate(fd, 0) == 0) (void)!pwrite(fd, identity.data(), identity.size(), 0);
}

}  // namespace

std::string lockNameFor(const std::string& resultPath) { return hiddenNameBeside(resultPath, ".invoice-report.lock"); }

ResultLock::ResultLock(const std::string& resultPath, std::chrono::milliseconds patience) {
  const std::string lockPath = lockNameFor(resultPath);
  struct stat resultStatus {};
  const bool resultExists = lstat(resultPath.c_str(), &resultStatus) == 0 && S_ISREG(resultStatus.st_mode);
  const struct stat* result = resultExists ? &resultStatus : nullptr;
  bool identityWritable = true;
  FileDescriptor owned(openLockTarget(resultPath, lockPath, result, identityWritable));
  const int fd = owned.get();
  if (fd < 0) {
    throw RunRefusal(lockPath + ": the lock on the results cannot be taken: " + std::strerror(errno) +
                     "; nothing was sent");
  }
  if (identityWritable) {
    refuseUnsafeLockFile(lockPath, fd, result);
  } else {
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) throw RunRefusal(resultPath + ": not a regular file; nothing was sent");
  }
  const auto attempt = [fd] {
    for (;;) {
      struct flock lock = wholeFile(F_WRLCK);
      if (fcntl(fd, F_OFD_SETLK, &lock) == 0) return LockAttempt::Taken;
      if (errno == EINTR) continue;
      // Another error: no locks on this file system.
      return errno == EAGAIN || errno == EACCES ? LockAttempt::Held : LockAttempt::Unsupported;
    }
  };
  const auto holder = [fd] { return holderOf(fd); };
  const bool locked = waitForLock(resultPath, lockPath, patience, attempt, holder, "uid " + std::to_string(geteuid()));
  if (locked && identityWritable) writeIdentity(fd);
  fd_ = owned.release();
}

ResultLock::~ResultLock() {
  if (fd_ >= 0) close(static_cast<int>(fd_));  // releases the lock
}

ResultLock::ResultLock(ResultLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

}  // namespace platform
