/*
 * Opens and reads regular files under a size limit, and answers questions about paths and links.
 * openLocalFile settles the link rules, opens the file, then examines the open descriptor rather
 * than the path, so that the checks and the later reads concern the same file. The size is checked
 * there and again as read counts the bytes. Failures throw RunRefusal; only a missing file gives
 * nullopt.
 */
#include "platform/local_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "state/run_refusal.h"

namespace platform {
namespace {

[[noreturn]] void refuse(const std::string& path, const std::string& why) {
  throw RunRefusal(path + ": " + why);
}

[[noreturn]] void refuseTooLarge(const std::string& path, std::size_t limit) {
  refuse(path, "larger than " + std::to_string(limit / (1024 * 1024)) + " MiB");
}

}  // namespace

std::string directoryOf(const std::string& path) {
  // "a.txt" gives ".", "/a.txt" gives "/" and "out/a.txt" gives "out".
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Without a slash, rfind gives npos, and npos + 1 wraps to 0: the whole path is the name.
std::string fileNameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

bool makeDirectory(const std::string& path) {
  if (mkdir(path.c_str(), 0777) == 0) return true;  // the umask takes its share
  struct stat there {};
  // An existing directory, or a link to one, counts as success; a file of that name does not.
  return errno == EEXIST && stat(path.c_str(), &there) == 0 && S_ISDIR(there.st_mode);
}

bool linkMayBeFollowed(const std::string& linkPath) {
  struct stat link {};
  struct stat directory {};
  // What is missing or no link passes here; opening it then reports any trouble.
  if (lstat(linkPath.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return true;
  if (link.st_uid == geteuid()) return true;
  // Another user's link is accepted only when its owner also owns the directory it stands in.
  return stat(directoryOf(linkPath).c_str(), &directory) == 0 && link.st_uid == directory.st_uid;
}

LocalFile::~LocalFile() {
  if (handle_ >= 0) close(static_cast<int>(handle_));
}


std::size_t LocalFile::read(char* buffer, std::size_t capacity) {
  for (;;) {
    const ssize_t n = ::read(static_cast<int>(handle_), buffer, capacity);
    if (n >= 0) {
      consumed_ += static_cast<std::size_t>(n);
      // The file may have grown since it was examined.
      if (consumed_ > limit_) refuseTooLarge(path_, limit_);
      return static_cast<std::size_t>(n);
    }
    if (errno != EINTR) refuse(path_, std::string("cannot be read: ") + std::strerror(errno));
  }
}

void LocalFile::rewind() {
  if (lseek(static_cast<int>(handle_), 0, SEEK_SET) != 0) {
    refuse(path_, std::string("cannot be read again: ") + std::strerror(errno));
  }
  // The limit applies to each pass: without this, a second reading would add to the first and be
  // refused as too large.
  consumed_ = 0;
}

std::optional<LocalFile> openLocalFile(const std::string& path, std::size_t limit, FinalLink finalLink) {
  if (finalLink == FinalLink::FollowIfAllowed && !linkMayBeFollowed(path)) {
    refuse(path, "a link owned by another user is not followed");
  }
  // Not blocking: a FIFO in the file's place must not hang the run.
  const int noFollow = finalLink == FinalLink::Refuse ? O_NOFOLLOW : 0;
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | noFollow);
  if (fd < 0) {
    // Kept before lstat can overwrite errno. On ENOENT, lstat tells a missing name from a link
    // whose target is missing.
    const int error = errno;
    struct stat st {};
    if (error == ENOENT && lstat(path.c_str(), &st) != 0) return std::nullopt;
    if (error == ENOENT) refuse(path, "a link to something that does not exist");
    if (error == ELOOP && finalLink == FinalLink::Refuse) refuse(path, "turned into a link while the run went on");
    refuse(path, std::string("cannot be opened: ") + std::strerror(error));
  }
  // From here the object owns the descriptor, so each refusal below closes it.
  LocalFile file(path, fd, limit);
  struct stat st {};
  if (fstat(fd, &st) != 0) refuse(path, std::string("cannot be examined: ") + std::strerror(errno));
  if (!S_ISREG(st.st_mode)) refuse(path, "not a regular file");
  if (static_cast<unsigned long long>(st.st_size) > limit) refuseTooLarge(path, limit);
  file.size_ = static_cast<std::size_t>(st.st_size);
  file.status_ = {static_cast<unsigned>(st.st_mode & 07777), st.st_uid, st.st_gid,
                  static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino)};
  return file;
}

}  // namespace platform
