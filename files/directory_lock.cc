/*
 * Holds an exclusive flock on a directory for as long as the object lives, polling for it until a
 * deadline.
 */
#include "files/directory_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "state/run_refusal.h"

namespace files {

DirectoryLock::DirectoryLock(const std::string& directory, std::chrono::milliseconds patience) {
  fd_ = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) throw std::runtime_error("cannot open " + directory + ": " + std::strerror(errno));
  const auto deadline = std::chrono::steady_clock::now() + patience;
  // LOCK_NB makes flock return at once, so the deadline can be kept; at least one try is made even
  // with zero patience.
  while (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return;  // no locks on this file system
    if (std::chrono::steady_clock::now() >= deadline) {
      // Closed by hand, because the destructor does not run for an object whose constructor
      // throws.
      close(fd_);
      fd_ = -1;
      throw RunRefusal("another run has been writing the result file in " + directory + " for " +
                       std::to_string(patience.count() / 1000) + " s; the results were not written");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

DirectoryLock::~DirectoryLock() {
  if (fd_ >= 0) close(fd_);  // releases the lock
}

}  // namespace files
