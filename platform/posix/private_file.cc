/*
 * Creates a file for its owner alone and picks the directory for temporary files. O_EXCL makes the
 * creation itself the test for an existing name, leaving no gap between looking and making.
 */
#include "platform/private_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "platform/posix/file_descriptor.h"

namespace platform {

bool writeNewPrivateFile(const std::string& path, std::string_view bytes) {
  FileDescriptor fd(open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR));
  if (fd.get() < 0 && errno == EEXIST) return false;
  if (fd.get() < 0) throw std::runtime_error(path + ": " + std::strerror(errno));
  std::string_view rest = bytes;
  // write may take only part of the bytes; the loop goes on with the rest and retries after a
  // signal.
  while (!rest.empty()) {
    const ssize_t n = write(fd.get(), rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  if (!rest.empty() || fsync(fd.get()) != 0) {
    // unlink may change errno, so the reason is kept first.
    const int error = errno;
    unlink(path.c_str());
    throw std::runtime_error(path + ": " + std::strerror(error));
  }
  return true;
}

std::string userTemporaryDirectory() {
  const char* configured = std::getenv("TMPDIR");
  // An unset, empty or relative TMPDIR falls back to /tmp.
  return configured != nullptr && configured[0] == '/' ? configured : "/tmp";
}

}  // namespace platform
