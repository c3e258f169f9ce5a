#pragma once
// Reading the run's local files: config.ini, the templates, the invoice and
// the result file. Each must be a regular file; a FIFO, device or
// directory in its place, or a file past its size limit, is refused before
// anything is read from it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace platform {

// Far above any real invoice or template (the service takes invoices of a
// few megabytes), low enough that a runaway file cannot exhaust memory.
inline constexpr std::size_t kMaxInputBytes = 128u * 1024 * 1024;
// The result file holds three answers of up to 64 MiB each, in Base64.
inline constexpr std::size_t kMaxResultFileBytes = 1024u * 1024 * 1024;

// The directory that holds the path ("." for a bare name), and the file's
// own name in it.
std::string directoryOf(const std::string& path);
std::string fileNameOf(const std::string& path);

// Makes the directory, one level as mkdir does (its parent must exist),
// unless a directory is there already. Returns whether one is there now.
bool makeDirectory(const std::string& path);

// The hidden file beside `path` whose name is "." and the file's own name,
// then `suffix`: the result file's temporary and lock files.
std::string hiddenNameBeside(const std::string& path, std::string_view suffix);

// Whether a symbolic link may be followed: it is owned by the user running
// the program or by the owner of the directory that holds it, the rule the
// kernel applies in shared sticky directories. A link planted by someone
// else could point the run at any file.
bool linkMayBeFollowed(const std::string& linkPath);

// What a file was when it was opened: enough to give its replacement the
// same mode and owner, and to tell whether a path still names it.
struct FileStatus {
  unsigned mode = 0;  // permission bits
  unsigned owner = 0;
  unsigned group = 0;
  unsigned long long device = 0;
  unsigned long long inode = 0;
};

// Whether a link in the file's place is followed (by the ownership rule of
// linkMayBeFollowed) or refused: a path that has been resolved already
// must not turn into a link between the check and the open.
enum class FinalLink { FollowIfAllowed, Refuse };

// A local file opened for reading, found to be a regular file within its
// size limit.
class LocalFile {
 public:
  ~LocalFile();
  LocalFile(LocalFile&& other) noexcept;
  LocalFile(const LocalFile&) = delete;
  LocalFile& operator=(const LocalFile&) = delete;
  LocalFile& operator=(LocalFile&&) = delete;

  const std::string& path() const { return path_; }
  // Its size when it was opened.
  std::size_t size() const { return size_; }
  const FileStatus& status() const { return status_; }
  // Reads up to `capacity` bytes; 0 at the end. Throws RunRefusal when it
  // cannot be read or has grown past the limit.
  std::size_t read(char* buffer, std::size_t capacity);
  // Goes back to the first byte, to read the file once more. Throws
  // RunRefusal when it cannot.
  void rewind();

 private:
  friend std::optional<LocalFile> openLocalFile(const std::string& path, std::size_t limit, FinalLink finalLink);
  LocalFile(std::string path, std::intptr_t handle, std::size_t limit)
      : path_(std::move(path)), handle_(handle), limit_(limit) {}

  std::string path_;
  std::intptr_t handle_ = -1;  // a file descriptor, or a Windows HANDLE
  std::size_t size_ = 0;
  FileStatus status_;
  std::size_t limit_ = 0;
  std::size_t consumed_ = 0;
};

// Opens the file, or gives nothing when nothing is there. Throws
// RunRefusal as readLocalFile does, before anything is read.
std::optional<LocalFile> openLocalFile(const std::string& path, std::size_t limit = kMaxInputBytes,
                                       FinalLink finalLink = FinalLink::FollowIfAllowed);

// All the bytes of an opened file, within its limit.
std::string readWhole(LocalFile& file);

// The same, read straight into memory that is not cleared first: the
// result file, which can hold three answers of tens of megabytes, has its
// pages touched once, by the read, rather than cleared and then read.
class FileBytes {
 public:
  std::string_view view() const { return {data_.get(), size_}; }

 private:
  friend FileBytes readWholeUncleared(LocalFile& file);
  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
};
FileBytes readWholeUncleared(LocalFile& file);

// The file's bytes, or nothing when nothing is there. Throws RunRefusal
// when the path is not a regular file, is a link that may not be followed
// or that leads nowhere (a dangling link, a loop), cannot be read, or is
// larger than `limit` bytes: a file that is there but cannot be used is
// never taken for a missing one.
std::optional<std::string> readLocalFile(const std::string& path, std::size_t limit = kMaxInputBytes,
                                         FinalLink finalLink = FinalLink::FollowIfAllowed);

}  // namespace platform
