#include "platform/private_file.h"

#include <windows.h>

#include <stdexcept>

#include "platform/windows/wide_text.h"
#include "platform/windows/windows_files.h"

namespace platform {

// A new file takes the access list its directory hands down; in the
// user's own folders that is the user's alone.
bool writeNewPrivateFile(const std::string& path, std::string_view bytes) {
  const std::wstring wide = wideOf(path);
  Handle file(CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr));
  // A directory of that name refuses with "access denied": whatever is
  // there, the name is taken.
  if (file.get() == INVALID_HANDLE_VALUE && GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES) return false;
  if (file.get() == INVALID_HANDLE_VALUE) throw std::runtime_error(path + ": " + lastErrorText());
  std::string_view rest = bytes;
  while (!rest.empty()) {
    DWORD wrote = 0;
    const DWORD ask = rest.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(rest.size());
    if (!WriteFile(file.get(), rest.data(), ask, &wrote, nullptr) || wrote == 0) break;
    rest.remove_prefix(wrote);
  }
  if (!rest.empty() || !FlushFileBuffers(file.get())) {
    const std::string why = lastErrorText();
    file.reset();  // a file open without delete sharing cannot be deleted
    DeleteFileW(wide.c_str());
    throw std::runtime_error(path + ": " + why);
  }
  return true;
}

std::string userTemporaryDirectory() {
  wchar_t buffer[MAX_PATH + 2];
  const DWORD length = GetTempPathW(MAX_PATH + 2, buffer);
  if (length == 0 || length > MAX_PATH + 1) return ".";
  std::wstring directory(buffer, length);
  while (directory.size() > 3 && (directory.back() == L'\\' || directory.back() == L'/')) directory.pop_back();
  return utf8Of(directory);
}

}  // namespace platform
