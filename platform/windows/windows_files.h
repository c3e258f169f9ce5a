#pragma once
// What the Windows side of the platform layer shares: error texts and the
// owners of files, as the ownership rule for links needs them.
#include <windows.h>

#include <memory>
#include <string>

namespace platform {

struct HandleCloser {
  void operator()(HANDLE handle) const {
    if (handle != INVALID_HANDLE_VALUE && handle != nullptr) CloseHandle(handle);
  }
};
// The owner of a Windows handle: closes it when it goes.
using Handle = std::unique_ptr<void, HandleCloser>;

// The system's text for an error code (GetLastError() by default), on one line.
std::string lastErrorText(DWORD error = GetLastError());

enum class FollowLink { No, Yes };

// The owner of a file, directory, link or junction as a SID string; empty
// when it cannot be told.
std::string ownerOf(const std::string& path, FollowLink followLink);

// The SID string of the user the program runs as.
std::string currentUser();

// The owner of an open file as a SID string; empty when it cannot be told.
std::string ownerOf(HANDLE handle);

// What is at a path itself, a link there not followed.
enum class PathEntry {
  Missing,       // the system says nothing is there
  File,          // a file or directory, no link
  Link,          // a symbolic link or junction, by its own reparse tag
  Unexaminable,  // listed as there, but it cannot be opened or examined
};

// Told from the entry's own reparse data: the entry opened with
// FILE_FLAG_OPEN_REPARSE_POINT and its reparse tag read, or, where it
// cannot be opened, as its directory lists it. Attributes only say where
// no reparse point is: some systems (Wine) report nothing at all for a
// link that leads nowhere, which must not make it look missing.
PathEntry entryAt(const std::string& path);

}  // namespace platform
