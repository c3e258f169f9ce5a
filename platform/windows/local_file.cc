/*
 * Opens a disk file for reading under a size limit and answers the path and link questions around
 * it. openLocalFile settles whether a link may be followed, opens the name, examines the open
 * handle and returns a LocalFile that owns it; a missing name gives nullopt, other failures a
 * RunRefusal. read and rewind then work on that handle and share consumed_, so the limit applies
 * to each pass over the file.
 */
#include "platform/local_file.h"

#include <windows.h>

#include "platform/windows/wide_text.h"
#include "platform/windows/windows_files.h"
#include "state/run_refusal.h"

namespace platform {
namespace {

[[noreturn]] void refuse(const std::string& path, const std::string& why) { throw RunRefusal(path + ": " + why); }

// The limit is shown in whole MiB, rounded down: 1572864 bytes reads as 1 MiB.
[[noreturn]] void refuseTooLarge(const std::string& path, std::size_t limit) {
  refuse(path, "larger than " + std::to_string(limit / (1024 * 1024)) + " MiB");
}

HANDLE handleOf(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

std::string directoryOf(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  if (slash == std::string::npos) return ".";
  // A root keeps its slash: "C:\a.xml" has it at 2 and gives "C:\", because "C:" alone means the
  // drive's current directory.
  if (slash == 0 || (slash == 2 && path[1] == ':')) return path.substr(0, slash + 1);
  return path.substr(0, slash);
}

// Without a slash, npos + 1 wraps to 0 and the whole path is the name.
std::string fileNameOf(const std::string& path) { return path.substr(path.find_last_of("/\\") + 1); }

bool makeDirectory(const std::string& path) {
  const std::wstring wide = wideOf(path);
  if (CreateDirectoryW(wide.c_str(), nullptr)) return true;  // the parent's access list
  // A name already taken is a success if it is a directory, so repeated calls are harmless.
  if (GetLastError() != ERROR_ALREADY_EXISTS) return false;
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool linkMayBeFollowed(const std::string& linkPath) {
  if (entryAt(linkPath) != PathEntry::Link) return true;
  // A link or junction: its owner must be this user or the directory's.
  const std::string linkOwner = ownerOf(linkPath, FollowLink::No);
  // An owner that cannot be read is empty; testing that first keeps two unread owners from
  // comparing equal.
  return !linkOwner.empty() && (linkOwner == currentUser() || linkOwner == ownerOf(directoryOf(linkPath), FollowLink::Yes));
}

LocalFile::~LocalFile() {
  if (handle_ != -1) CloseHandle(handleOf(handle_));
}


std::size_t LocalFile::read(char* buffer, std::size_t capacity) {
  DWORD got = 0;
  // ReadFile counts in a DWORD, so one call asks for at most 1 GiB; callers go on until it returns
  // 0.
  const DWORD ask = capacity > (1u << 30) ? (1u << 30) : static_cast<DWORD>(capacity);
  if (!ReadFile(handleOf(handle_), buffer, ask, &got, nullptr)) refuse(path_, "cannot be read: " + lastErrorText());
  consumed_ += got;
  // The file may have grown since it was examined.
  if (consumed_ > limit_) refuseTooLarge(path_, limit_);
  return got;
}

void LocalFile::rewind() {
  const LARGE_INTEGER start{};
  if (!SetFilePointerEx(handleOf(handle_), start, nullptr, FILE_BEGIN)) {
    refuse(path_, "cannot be read again: " + lastErrorText());
  }
  // Without this a second pass would add to the first: 6 MiB read twice would break a 10 MiB
  // limit.
  consumed_ = 0;
}

std::optional<LocalFile> openLocalFile(const std::string& path, std::size_t limit, FinalLink finalLink) {
  if (finalLink == FinalLink::FollowIfAllowed && !linkMayBeFollowed(path)) {
    refuse(path, "a link owned by another user is not followed");
  }
  const std::wstring wide = wideOf(path);
  const DWORD flags = FILE_ATTRIBUTE_NORMAL | (finalLink == FinalLink::Refuse ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
  // Another run may be replacing the file at this very moment, which
  // Windows does in steps (the name briefly missing, or the old file
  // pending deletion): a failed open is tried again for a short while
  // before its failure is taken as final. Only a name that is really
  // missing ends the tries at once.
  constexpr int kOpenTries = 20;
  HANDLE handle = INVALID_HANDLE_VALUE;
  DWORD openError = ERROR_SUCCESS;
  for (int tries = 1; tries <= kOpenTries; ++tries) {
    handle = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, flags, nullptr);
    if (handle != INVALID_HANDLE_VALUE) break;
    // Kept at once, since entryAt makes system calls that replace the last error.
    openError = GetLastError();
    const bool notFound = openError == ERROR_FILE_NOT_FOUND || openError == ERROR_PATH_NOT_FOUND;
    if (notFound && entryAt(path) == PathEntry::Missing) break;
    // Twenty tries have nineteen pauses between them, roughly 190 ms in all.
    if (tries < kOpenTries) Sleep(10);
  }
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = openError;
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      refuse(path, "not a regular file");
    }
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
      switch (entryAt(path)) {
        case PathEntry::Missing: return std::nullopt;
        case PathEntry::Link: refuse(path, "a link to something that does not exist");
        case PathEntry::File:
        case PathEntry::Unexaminable: refuse(path, "there, but it cannot be opened (a link to something that does not exist?)");
      }
    }
    refuse(path, "cannot be opened: " + lastErrorText(error));
  }
  // The LocalFile owns the handle from here on, so a refusal below closes it as the exception
  // unwinds.
  LocalFile file(path, reinterpret_cast<std::intptr_t>(handle), limit);
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(handle) != FILE_TYPE_DISK) refuse(path, "not a regular file");
  if (!GetFileInformationByHandle(handle, &info)) refuse(path, "cannot be examined: " + lastErrorText());
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) refuse(path, "not a regular file");
  // The open did not follow the link, so the attributes are the link's own and show it here.
  if (finalLink == FinalLink::Refuse && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    refuse(path, "turned into a link while the run went on");
  }
  const unsigned long long size = (static_cast<unsigned long long>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  if (size > limit) refuseTooLarge(path, limit);
  file.size_ = static_cast<std::size_t>(size);
  // The read-only attribute is put as mode 0444, its absence as 0666; volume serial and file index
  // identify the file whatever its name.
  file.status_ = {(info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444u : 0666u, 0, 0,
                  info.dwVolumeSerialNumber,
                  (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
  return file;
}

}  // namespace platform
