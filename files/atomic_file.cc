#include "files/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace files {
namespace {

[[noreturn]] void fail(const std::string& path, const char* what) {
  throw std::runtime_error("cannot write " + path + ": " + what + ": " + std::strerror(errno));
}

bool writableByMode(const std::string& path, const struct stat& st) {
  return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0 && access(path.c_str(), W_OK) == 0;
}

// Writes through a link to the file it names, as an in-place write would.
std::string resolveLink(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved) == nullptr) fail(path, "link cannot be resolved");
  return resolved;
}

std::string directoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

std::optional<std::string> readFileIfPresent(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (access(path.c_str(), F_OK) != 0 && errno == ENOENT) return std::nullopt;
    throw std::runtime_error("cannot read " + path);
  }
  std::ostringstream content;
  content << in.rdbuf();
  if (in.bad()) throw std::runtime_error("cannot read " + path);
  return std::move(content).str();
}

void replaceFileAtomically(const std::string& requestedPath, std::string_view bytes) {
  const std::string path = resolveLink(requestedPath);
  const std::string directory = directoryOf(path);

  struct stat existing {};
  const bool exists = stat(path.c_str(), &existing) == 0;
  if (exists && !S_ISREG(existing.st_mode)) fail(path, "not a regular file");
  if (exists && !writableByMode(path, existing)) {
    errno = EACCES;
    fail(path, "read-only");
  }
  struct stat dir {};
  if (stat(directory.c_str(), &dir) != 0) fail(path, "directory");
  if (!writableByMode(directory, dir)) {
    errno = EACCES;
    fail(path, "directory is read-only");
  }

  std::string temp = directory + "/.invoice-report.XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) fail(path, "temporary file");
  const auto abandon = [&](bool stillOpen, const char* what) {
    const int saved = errno;
    if (stillOpen) close(fd);
    unlink(temp.c_str());
    errno = saved;
    fail(path, what);
  };
  const mode_t mode = exists ? (existing.st_mode & 07777) : (S_IRUSR | S_IWUSR);
  if (fchmod(fd, mode) != 0) abandon(true, "mode");
  if (exists) (void)!fchown(fd, existing.st_uid, existing.st_gid);  // only root can; others keep theirs
  if (!writeAll(fd, bytes)) abandon(true, "write");
  if (fsync(fd) != 0) abandon(true, "flush");
  if (close(fd) != 0) abandon(false, "close");
  if (rename(temp.c_str(), path.c_str()) != 0) abandon(false, "rename");
  // Make the rename itself durable.
  const int dirFd = open(directory.c_str(), O_RDONLY | O_DIRECTORY);
  if (dirFd >= 0) {
    (void)fsync(dirFd);
    close(dirFd);
  }
}

}  // namespace files
