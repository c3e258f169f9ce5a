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

std::string sidText(PSID sid) {
  LPWSTR text = nullptr;
  if (sid == nullptr || !ConvertSidToStringSidW(sid, &text)) return {};
  const std::unique_ptr<void, LocalFreer> owned(text);
  return utf8Of(text);
}

}  // namespace

std::string lastErrorText(DWORD error) {
  LPWSTR text = nullptr;
  const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                          FORMAT_MESSAGE_IGNORE_INSERTS,
                                      nullptr, error, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
  if (length == 0) return "error " + std::to_string(error);
  const std::unique_ptr<void, LocalFreer> owned(text);
  std::string message = utf8Of(std::wstring_view(text, length));
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ' ||
                              message.back() == '.')) {
    message.pop_back();
  }
  return message;
}

std::string ownerOf(const std::string& path, FollowLink followLink) {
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

std::string currentUser() {
  HANDLE raw = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return {};
  const Handle token(raw);
  DWORD size = 0;
  GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  std::string buffer(size, '\0');
  if (size == 0 || !GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) return {};
  return sidText(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid);
}

}  // namespace platform
