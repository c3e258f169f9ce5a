/*
 * Holds the parts of file reading that need no system call of their own: moving an open file,
 * naming a hidden neighbour and reading to the end. Both whole-file readers loop over
 * LocalFile::read until it returns 0, so they cope with short reads and with a file that grows.
 */
#include "platform/local_file.h"

#include <cstring>
#include <utility>

namespace platform {

// The source is left with handle -1, so that the two objects do not both own the open file.
LocalFile::LocalFile(LocalFile&& other) noexcept
    : path_(std::move(other.path_)),
      handle_(std::exchange(other.handle_, -1)),
      size_(other.size_),
      status_(other.status_),
      limit_(other.limit_),
      consumed_(other.consumed_) {}

std::string hiddenNameBeside(const std::string& path, std::string_view suffix) {
  const std::string name = fileNameOf(path);
  // For "out/a.ini" and ".lock" this gives "out/.a.ini.lock".
  return path.substr(0, path.size() - name.size()) + "." + name + std::string(suffix);
}

std::string readWhole(LocalFile& file) {
  // Sized from fstat, with one byte more to see the end without growing.
  std::string bytes(file.size() + 1, '\0');
  std::size_t filled = 0;
  for (;;) {
    // A full buffer must grow before the next read, as a read of capacity 0 would look like the
    // end.
    if (filled == bytes.size()) bytes.resize(bytes.size() + 65536);
    const std::size_t n = file.read(bytes.data() + filled, bytes.size() - filled);
    if (n == 0) break;
    filled += n;
  }
  bytes.resize(filled);
  return bytes;
}

FileBytes readWholeUncleared(LocalFile& file) {
  FileBytes bytes;
  // Sized from fstat, with one byte more to see the end without growing.
  std::size_t capacity = file.size() + 1;
  bytes.data_ = std::make_unique_for_overwrite<char[]>(capacity);
  for (;;) {
    if (bytes.size_ == capacity) {  // it grew since it was opened
      capacity += 65536;
      std::unique_ptr<char[]> larger = std::make_unique_for_overwrite<char[]>(capacity);
      // Only the filled bytes are copied; the rest is uninitialized.
      std::memcpy(larger.get(), bytes.data_.get(), bytes.size_);
      bytes.data_ = std::move(larger);
    }
    const std::size_t n = file.read(bytes.data_.get() + bytes.size_, capacity - bytes.size_);
    if (n == 0) break;
    bytes.size_ += n;
  }
  return bytes;
}

std::optional<std::string> readLocalFile(const std::string& path, std::size_t limit, FinalLink finalLink) {
  std::optional<LocalFile> file = openLocalFile(path, limit, finalLink);
  if (!file) return std::nullopt;
  return readWhole(*file);
}

}  // namespace platform
