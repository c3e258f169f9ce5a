#pragma once
// Reading the run's local files: config.ini, the templates, the invoice and
// the result file. Each must be a regular file; a FIFO, device or
// directory in its place, or a file past its size limit, is refused before
// anything is read from it.
#include <cstddef>
#include <optional>
#include <string>

namespace files {

// Far above any real invoice or template (the service takes invoices of a
// few megabytes), low enough that a runaway file cannot exhaust memory.
inline constexpr std::size_t kMaxInputBytes = 128u * 1024 * 1024;
// The result file holds three answers of up to 64 MiB each, in Base64.
inline constexpr std::size_t kMaxResultFileBytes = 1024u * 1024 * 1024;

// Whether a symbolic link may be followed: it is owned by the user running
// the program or by the owner of the directory that holds it, the rule the
// kernel applies in shared sticky directories. A link planted by someone
// else could point the run at any file.
bool linkMayBeFollowed(const std::string& linkPath);

// The file's bytes, or nothing when it does not exist. Throws RunRefusal
// when the path is not a regular file, is a link that may not be followed,
// cannot be read, or is larger than `limit` bytes.
std::optional<std::string> readLocalFile(const std::string& path, std::size_t limit = kMaxInputBytes);

}  // namespace files
