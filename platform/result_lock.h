#pragma once
// Serialises the runs that write one result file. A run takes the lock
// before it sends anything and keeps it until its results are written, so
// that overlapping runs in one directory never interleave, and a run that
// could not write its results sends nothing.
//
// The lock is a write lock on a lock file beside the result file, which a
// user can take only when the lock file's mode lets them write it; it is
// made with the result file's own mode. Where the directory cannot take
// the lock file, the result file itself is locked.
#include <chrono>
#include <cstdint>
#include <string>

namespace platform {

// The lock file beside `resultPath`.
std::string lockNameFor(const std::string& resultPath);

class ResultLock {
 public:
  // Takes the lock for the (resolved) result file at `resultPath`. A lock
  // held by a run of another user is refused at once; one held by a run of
  // this user is waited for, at most `patience`, with one line on standard
  // error while waiting. Throws RunRefusal when the lock cannot be had.
  // Where the file system has no locks, the run goes on unlocked, as it
  // would elsewhere.
  ResultLock(const std::string& resultPath, std::chrono::milliseconds patience);
  ~ResultLock();
  ResultLock(ResultLock&& other) noexcept;
  ResultLock(const ResultLock&) = delete;
  ResultLock& operator=(const ResultLock&) = delete;
  ResultLock& operator=(ResultLock&&) = delete;

 private:
  std::intptr_t fd_ = -1;  // a file descriptor, or a Windows HANDLE
};

}  // namespace platform
