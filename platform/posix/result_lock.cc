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

// The lock file, or the result file itself where the directory cannot take
// a new file; -1 with errno set when neither can be opened for writing.
int openLockTarget(const std::string& resultPath, const std::string& lockPath, bool& identityWritable) {
  struct stat result {};
  const bool resultExists = lstat(resultPath.c_str(), &result) == 0 && S_ISREG(result.st_mode);
  // Whoever may write the results may take the lock, and nobody else.
  const mode_t mode = resultExists ? ((result.st_mode & 0666) | S_IRUSR | S_IWUSR) : (S_IRUSR | S_IWUSR);
  constexpr int kFlags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  identityWritable = true;
  const int fd = open(lockPath.c_str(), kFlags | O_CREAT, mode);
  if (fd >= 0 || !resultExists || writableDirectory(directoryOf(resultPath))) return fd;
  identityWritable = false;
  return open(resultPath.c_str(), kFlags);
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
  bool identityWritable = true;
  FileDescriptor owned(openLockTarget(resultPath, lockPath, identityWritable));
  const int fd = owned.get();
  if (fd < 0) {
    throw RunRefusal(lockPath + ": the lock on the results cannot be taken: " + std::strerror(errno) +
                     "; nothing was sent");
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    throw RunRefusal(lockPath + ": not a regular file; nothing was sent");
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
