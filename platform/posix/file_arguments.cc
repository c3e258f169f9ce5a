/*
 * Turns a path argument into the files it stands for. A directory is listed without descending
 * into it, and its regular files with the wanted ending come back sorted. A path that is no
 * directory gives nullopt, which differs from the empty list of a directory without matches.
 */
#include "platform/file_arguments.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "state/run_refusal.h"

namespace platform {
namespace {

struct DirectoryCloser {
  void operator()(DIR* directory) const { closedir(directory); }
};
using Directory = std::unique_ptr<DIR, DirectoryCloser>;

bool endsWith(std::string_view name, std::string_view ending) {
  return name.size() >= ending.size() && name.substr(name.size() - ending.size()) == ending;
}

std::string joined(const std::string& directory, const char* name) {
  std::string path = directory;
  if (!endsWith(path, "/")) path += '/';
  return path.append(name);
}

}  // namespace

// POSIX shells expand patterns before the program starts, so the argument passes through
// unchanged.
std::vector<std::string> expandWildcards(const std::string& argument) { return {argument}; }

std::optional<std::vector<std::string>> filesOfDirectory(const std::string& path, const std::string& extension) {
  struct stat there {};
  if (stat(path.c_str(), &there) != 0 || !S_ISDIR(there.st_mode)) return std::nullopt;
  const Directory directory(opendir(path.c_str()));
  if (!directory) throw RunRefusal(path + ": the directory cannot be read: " + std::strerror(errno));
  std::vector<std::string> files;
  for (;;) {
    // readdir returns null both at the end and on failure; errno, cleared before each call, tells
    // them apart after the loop.
    errno = 0;
    const dirent* entry = readdir(directory.get());
    if (entry == nullptr) break;
    const std::string_view name = entry->d_name;
    if (name.starts_with('.') || !endsWith(name, extension)) continue;
    std::string file = joined(path, entry->d_name);
    struct stat found {};
    // stat follows links: a link to a regular file counts, a dangling one is skipped.
    if (stat(file.c_str(), &found) != 0 || !S_ISREG(found.st_mode)) continue;
    if (files.size() == kMaxNamedFiles) {
      throw RunRefusal(path + ": more than " + std::to_string(kMaxNamedFiles) + " files; give fewer at a time");
    }
    files.push_back(std::move(file));
  }
  if (errno != 0) throw RunRefusal(path + ": the directory cannot be read: " + std::strerror(errno));
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace platform
