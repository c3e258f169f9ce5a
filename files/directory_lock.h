#pragma once
// Serialises the runs that write into one directory: the result file is
// read, changed and replaced under an exclusive lock on its directory, so
// that two overlapping runs never interleave their writes.
#include <chrono>
#include <string>

namespace files {

class DirectoryLock {
 public:
  // Takes the lock, waiting at most `patience` for another run to release
  // it. Throws RunRefusal when that run holds it longer, and
  // std::runtime_error when the directory cannot be opened. Where the file
  // system has no locks, the write goes on unlocked, as it would elsewhere.
  DirectoryLock(const std::string& directory, std::chrono::milliseconds patience);
  ~DirectoryLock();
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;

  // The open directory, for operations relative to it.
  int descriptor() const { return fd_; }

 private:
  int fd_ = -1;
};

}  // namespace files
