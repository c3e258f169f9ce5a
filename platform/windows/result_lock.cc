#include "platform/result_lock.h"

#include <windows.h>
#include <aclapi.h>

#include <utility>

#include "platform/local_file.h"
#include "platform/lock_waiting.h"
#include "platform/windows/wide_text.h"
#include "platform/windows/windows_files.h"
#include "state/run_refusal.h"

namespace platform {
namespace {

// The lock is a byte range far past the end of the file, so that the
// holder's identity, written at its start, stays readable while it is
// held (Windows locks keep others from reading the ranges they cover).
constexpr DWORD kLockOffsetHigh = 0x40000000;

bool tryLock(HANDLE handle) {
  OVERLAPPED at{};
  at.OffsetHigh = kLockOffsetHigh;
  return LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at) != 0;
}

// A new lock file gets the result file's access list, as a POSIX one gets
// its mode: whoever may write the results may take the lock, and nobody
// else. Where the result file is new too, the lock keeps the one its
// directory hands down.
void giveAccessListOf(const std::string& resultPath, HANDLE lock) {
  PACL access = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  std::wstring wide = wideOf(resultPath);
  if (GetNamedSecurityInfoW(wide.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &access,
                            nullptr, &descriptor) != ERROR_SUCCESS) {
    return;
  }
  SetSecurityInfo(lock, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                  nullptr, access, nullptr);
  LocalFree(descriptor);
}

// The lock file, or the result file itself where the directory cannot take
// a new file; INVALID_HANDLE_VALUE when neither can be opened for writing.
// Never through a link.
HANDLE openLockTarget(const std::string& resultPath, const std::string& lockPath, bool& identityWritable) {
  constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  identityWritable = true;
  HANDLE handle = CreateFileW(wideOf(lockPath).c_str(), GENERIC_READ | GENERIC_WRITE | WRITE_DAC, kShare, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  DWORD error = GetLastError();
  if (handle == INVALID_HANDLE_VALUE && error == ERROR_ACCESS_DENIED) {
    // WRITE_DAC is only needed for a new file, which the user owns.
    handle = CreateFileW(wideOf(lockPath).c_str(), GENERIC_READ | GENERIC_WRITE, kShare, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    // None there, and the directory would not take one.
    if (handle == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_NOT_FOUND) error = GetLastError();
  } else if (handle != INVALID_HANDLE_VALUE && error != ERROR_ALREADY_EXISTS &&
             GetFileAttributesW(wideOf(resultPath).c_str()) != INVALID_FILE_ATTRIBUTES) {
    giveAccessListOf(resultPath, handle);
  }
  if (handle != INVALID_HANDLE_VALUE || error != ERROR_ACCESS_DENIED) {
    SetLastError(error);
    return handle;
  }
  identityWritable = false;
  return CreateFileW(wideOf(resultPath).c_str(), GENERIC_READ | GENERIC_WRITE, kShare, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// The user whose run holds the lock, as that run wrote it ("pid user");
// empty while it is unknown.
std::string holderOf(HANDLE handle) {
  char text[256] = {};
  OVERLAPPED at{};
  DWORD got = 0;
  if (!ReadFile(handle, text, sizeof text - 1, &got, &at)) return {};
  const std::string identity(text, got);
  const std::size_t blank = identity.find(' ');
  const std::size_t end = identity.find('\n');
  if (blank == std::string::npos || end == std::string::npos || end < blank) return {};
  return identity.substr(blank + 1, end - blank - 1);
}

// A lock file that another user could have put there to make the run
// write into another file (a hard link, a link), or to hold its runs up.
void refuseUnsafeLockFile(const std::string& resultPath, const std::string& lockPath, HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
    throw RunRefusal(lockPath + ": not a regular file; nothing was sent");
  }
  if (info.nNumberOfLinks > 1) {
    throw RunRefusal(lockPath + ": has " + std::to_string(info.nNumberOfLinks) +
                     " links, so it may be another file's name; remove it; nothing was sent");
  }
  const std::string owner = ownerOf(handle);
  if (owner.empty() || owner == currentUser()) return;
  if (owner != ownerOf(resultPath, FollowLink::No)) {
    throw RunRefusal(lockPath + ": owned by " + owner +
                     ", neither this user nor the owner of the results; remove it; nothing was sent");
  }
}

void writeIdentity(HANDLE handle) {
  const std::string identity = std::to_string(GetCurrentProcessId()) + " " + currentUser() + "\n";
  LARGE_INTEGER start{};
  DWORD wrote = 0;
  if (SetFilePointerEx(handle, start, nullptr, FILE_BEGIN) && SetEndOfFile(handle)) {
    WriteFile(handle, identity.data(), static_cast<DWORD>(identity.size()), &wrote, nullptr);
  }
}

}  // namespace

std::string lockNameFor(const std::string& resultPath) { return hiddenNameBeside(resultPath, ".invoice-report.lock"); }

ResultLock::ResultLock(const std::string& resultPath, std::chrono::milliseconds patience) {
  const std::string lockPath = lockNameFor(resultPath);
  bool identityWritable = true;
  Handle owned(openLockTarget(resultPath, lockPath, identityWritable));
  const HANDLE handle = owned.get();
  if (handle == INVALID_HANDLE_VALUE) {
    throw RunRefusal(lockPath + ": the lock on the results cannot be taken: " + lastErrorText() + "; nothing was sent");
  }
  if (identityWritable) {
    refuseUnsafeLockFile(resultPath, lockPath, handle);
  } else if (GetFileType(handle) != FILE_TYPE_DISK) {
    throw RunRefusal(resultPath + ": not a regular file; nothing was sent");
  }
  const auto attempt = [handle] {
    if (tryLock(handle)) return LockAttempt::Taken;
    const DWORD error = GetLastError();
    // Another error: no locks on this file system.
    return error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING ? LockAttempt::Held : LockAttempt::Unsupported;
  };
  const auto holder = [handle] { return holderOf(handle); };
  const bool locked = waitForLock(resultPath, lockPath, patience, attempt, holder, currentUser());
  if (locked && identityWritable) writeIdentity(handle);
  fd_ = reinterpret_cast<std::intptr_t>(owned.release());
}

ResultLock::~ResultLock() {
  if (fd_ != -1) CloseHandle(reinterpret_cast<HANDLE>(fd_));  // releases the lock
}

ResultLock::ResultLock(ResultLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

}  // namespace platform
