#include "platform/file_arguments.h"

#include <windows.h>

#include <algorithm>
#include <memory>
#include <string_view>

#include "platform/windows/wide_text.h"
#include "platform/windows/windows_files.h"
#include "state/run_refusal.h"

namespace platform {
namespace {

struct FindCloser {
  void operator()(HANDLE handle) const {
    if (handle != INVALID_HANDLE_VALUE) FindClose(handle);
  }
};
using FindHandle = std::unique_ptr<void, FindCloser>;

// Where the last path component starts: after the last slash or
// backslash, or after the drive of "C:name".
std::size_t lastComponentAt(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  if (slash != std::string_view::npos) return slash + 1;
  return path.size() >= 2 && path[1] == ':' ? 2 : 0;
}

bool sameIgnoringCase(wchar_t a, wchar_t b) { return CompareStringOrdinal(&a, 1, &b, 1, TRUE) == CSTR_EQUAL; }

// Whether the long name matches the pattern. The system's own search
// also matches a pattern against each file's short 8.3 name, so that
// "*.xml" would find "invoice.xml~" by its short name INVOI~1.XML: its
// findings are checked again here against the long name.
bool matches(std::wstring_view pattern, std::wstring_view name) {
  std::size_t p = 0, n = 0;
  std::size_t star = std::wstring_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == L'*') {
      star = p++;
      resume = n;
    } else if (p < pattern.size() && (pattern[p] == L'?' || sameIgnoringCase(pattern[p], name[n]))) {
      ++p;
      ++n;
    } else if (star != std::wstring_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == L'*') ++p;
  // "*.*" names every file, those without an extension too.
  if (pattern.substr(p) == L".*") return true;
  return p == pattern.size();
}

enum class Entries { All, FilesOnly };

// The entries of the pattern's directory whose long names match its last
// component, joined to the directory part as given, sorted.
std::vector<std::string> matchingEntries(const std::string& pattern, Entries entries) {
  const std::size_t at = lastComponentAt(pattern);
  const std::string directory = pattern.substr(0, at);
  const std::wstring wanted = wideOf(std::string_view(pattern).substr(at));
  WIN32_FIND_DATAW found{};
  FindHandle search(FindFirstFileExW(wideOf(pattern).c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                                     FIND_FIRST_EX_LARGE_FETCH));
  std::vector<std::string> names;
  if (search.get() == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return names;
    throw RunRefusal(pattern + ": cannot be searched: " + lastErrorText(error));
  }
  do {
    const std::wstring_view name = found.cFileName;
    const bool directoryEntry = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (name == L"." || name == L".." || !matches(wanted, name)) continue;
    if (entries == Entries::FilesOnly && directoryEntry) continue;
    if (names.size() == kMaxNamedFiles) {
      throw RunRefusal(pattern + ": more than " + std::to_string(kMaxNamedFiles) + " files; give fewer at a time");
    }
    names.push_back(directory + utf8Of(name));
  } while (FindNextFileW(search.get(), &found));
  if (const DWORD error = GetLastError(); error != ERROR_NO_MORE_FILES) {
    throw RunRefusal(pattern + ": cannot be searched: " + lastErrorText(error));
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

std::vector<std::string> expandWildcards(const std::string& argument) {
  if (argument.find_first_of("*?", lastComponentAt(argument)) == std::string::npos) return {argument};
  return matchingEntries(argument, Entries::All);
}

std::optional<std::vector<std::string>> filesOfDirectory(const std::string& path, const std::string& extension) {
  const DWORD attributes = GetFileAttributesW(wideOf(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return std::nullopt;
  std::string pattern = path;
  if (lastComponentAt(pattern) != pattern.size()) pattern += '\\';
  pattern.append("*").append(extension);
  return matchingEntries(pattern, Entries::FilesOnly);
}

}  // namespace platform
