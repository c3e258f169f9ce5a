/*
 * Reads a whole file into memory under a size limit, turning failures into a RunRefusal that names
 * the path. The link rule is checked on the path first; type and size are then checked on the open
 * descriptor, so they concern the very file that is read. Only a path that does not exist gives an
 * empty result instead of a refusal.
 */
#include "files/local_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "state/run_refusal.h"

namespace files {
namespace {

[[noreturn]] void refuse(const std::string& path, const std::string& why) {
  throw RunRefusal(path + ": " + why);
}

// "a/b" gives "a", "/b" gives "/" and a bare "b" gives the current directory.
std::string directoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Owns the descriptor, so it is closed on each way out, the exceptions thrown by refuse included.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

bool linkMayBeFollowed(const std::string& linkPath) {
  struct stat link {};
  struct stat directory {};
  // A path that is missing or no link passes here; opening it then tells what is wrong, if
  // anything.
  if (lstat(linkPath.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return true;
  if (link.st_uid == geteuid()) return true;
  return stat(directoryOf(linkPath).c_str(), &directory) == 0 && link.st_uid == directory.st_uid;
}

std::optional<std::string> readLocalFile(const std::string& path, std::size_t limit) {
  if (!linkMayBeFollowed(path)) refuse(path, "a link owned by another user is not followed");
  // Not blocking: a FIFO in the file's place must not hang the run.
  const FileDescriptor fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ENOENT) return std::nullopt;
    refuse(path, std::string("cannot be opened: ") + std::strerror(errno));
  }
  struct stat st {};
  if (fstat(fd.get(), &st) != 0) refuse(path, std::string("cannot be examined: ") + std::strerror(errno));
  if (!S_ISREG(st.st_mode)) refuse(path, "not a regular file");
  if (static_cast<unsigned long long>(st.st_size) > limit) {
    refuse(path, "larger than " + std::to_string(limit / (1024 * 1024)) + " MiB");
  }
  std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t filled = 0;
  for (;;) {
    if (filled == bytes.size()) {
      // The file may have grown since fstat: take what follows, within the limit.
      if (bytes.size() >= limit) {
        char probe;
        const ssize_t more = read(fd.get(), &probe, 1);
        if (more == 0) break;
        if (more < 0) refuse(path, std::string("cannot be read: ") + std::strerror(errno));
        refuse(path, "larger than " + std::to_string(limit / (1024 * 1024)) + " MiB");
      }
      bytes.resize(std::min(limit, bytes.size() + 65536));
    }
    const ssize_t n = read(fd.get(), bytes.data() + filled, bytes.size() - filled);
    if (n < 0) {
      // A signal interrupted the read before any byte came, so it is simply tried again.
      if (errno == EINTR) continue;
      refuse(path, std::string("cannot be read: ") + std::strerror(errno));
    }
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  // Cuts off the unused room left by the last growth step, or by a file that shrank after fstat.
  bytes.resize(filled);
  return bytes;
}

}  // namespace files
