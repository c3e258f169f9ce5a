/*
 * Asks Windows who owns a file, which user is running, what kind of entry a path names and what an
 * error code means. Owners and the current user both come out as SID text through sidText, so
 * callers can compare them as strings. An empty string means the answer could not be had, and
 * callers have to test for it before comparing. Memory the system allocates is held by LocalFreer,
 * so it is released on return.
 */
#include "platform/windows/windows_files.h"

#include <aclapi.h>
#include <sddl.h>

#include <memory>

#include "platform/windows/wide_text.h"

namespace platform {
namespace {

struct LocalFreer {
  void operator()(void* memory) const { LocalFree(memory); }
};

// The SID lies in memory the caller holds, which must stay alive until this returns; the text is a
// copy.
std::string sidText(PSID sid) {
  LPWSTR text = nullptr;
  if (sid == nullptr || !ConvertSidToStringSidW(sid, &text)) return {};
  const std::unique_ptr<void, LocalFreer> owned(text);
  return utf8Of(text);
}

}  // namespace

std::string lastErrorText(DWORD error) {
  LPWSTR text = nullptr;
  // With ALLOCATE_BUFFER the function stores the address of its own buffer in text, hence the cast
  // of a pointer to a pointer.
  const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                          FORMAT_MESSAGE_IGNORE_INSERTS,
                                      nullptr, error, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
  if (length == 0) return "error " + std::to_string(error);
  const std::unique_ptr<void, LocalFreer> owned(text);
  std::string message = utf8Of(std::wstring_view(text, length));
  // Callers continue the sentence themselves: "Access is denied.\r\n" becomes "Access is denied".
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ' ||
                              message.back() == '.')) {
    message.pop_back();
  }
  return message;
}

std::string ownerOf(const std::string& path, FollowLink followLink) {
  // Backup semantics let a directory be opened too, which linkMayBeFollowed needs; with
  // FollowLink::No the owner is the link's, not its target's.
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (followLink == FollowLink::No ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
  const Handle handle(CreateFileW(wideOf(path).c_str(), READ_CONTROL,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, flags,
                                  nullptr));
  if (handle.get() == INVALID_HANDLE_VALUE) return {};
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(handle.get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                      &descriptor) != ERROR_SUCCESS) {
    return {};
  }
  const std::unique_ptr<void, LocalFreer> owned(descriptor);
  return sidText(owner);
}

// Asks about the file already open, so the answer holds even if its name has since gone to another
// file.
std::string ownerOf(HANDLE handle) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                      &descriptor) != ERROR_SUCCESS) {
    return {};
  }
  const std::unique_ptr<void, LocalFreer> owned(descriptor);
  return sidText(owner);
}

namespace {

// Reparse points with other tags, such as cloud storage placeholders, count as files.
bool isLinkTag(DWORD attributes, DWORD tag) {
  return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
         (tag == IO_REPARSE_TAG_SYMLINK || tag == IO_REPARSE_TAG_MOUNT_POINT);
}

bool notFound(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

}  // namespace

// Looks in three places in turn: the attributes, a handle on the entry itself, and the directory
// listing, which can show a name that would not open. A plain directory comes back as File, and a
// link whose target is gone still as Link, since the entry is opened without following it.
PathEntry entryAt(const std::string& path) {
  const std::wstring wide = wideOf(path);
  // A file or directory that shows no reparse point needs no handle: one
  // open on the result file would stand in the way of another run's
  // replacing it.
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return PathEntry::File;
  const Handle entry(CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (entry.get() != INVALID_HANDLE_VALUE) {
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!GetFileInformationByHandleEx(entry.get(), FileAttributeTagInfo, &tag, sizeof tag)) {
      return PathEntry::Unexaminable;
    }
    return isLinkTag(tag.FileAttributes, tag.ReparseTag) ? PathEntry::Link : PathEntry::File;
  }
  // Saved before the search below sets an error of its own; the last line needs both.
  const DWORD openError = GetLastError();
  // A name with wildcards would be taken for a pattern; no file has one.
  if (path.find_first_of("*?") != std::string::npos) return notFound(openError) ? PathEntry::Missing : PathEntry::Unexaminable;
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileW(wide.c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    FindClose(search);
    // Listed, but it would not open: the reserved field holds its reparse tag.
    return isLinkTag(found.dwFileAttributes, found.dwReserved0) ? PathEntry::Link : PathEntry::Unexaminable;
  }
  // Only "not found" on both counts is missing: anything else is something
  // there that cannot be used, never taken for nothing.
  return notFound(openError) && notFound(GetLastError()) ? PathEntry::Missing : PathEntry::Unexaminable;
}

std::string currentUser() {
  HANDLE raw = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return {};
  const Handle token(raw);
  DWORD size = 0;
  // The first call has no buffer and is expected to fail; it is made for the size.
  GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  std::string buffer(size, '\0');
  if (size == 0 || !GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) return {};
  // The SID pointer leads into buffer, so the text is made before buffer goes.
  return sidText(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid);
}

}  // namespace platform
