#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace files {

// The file's bytes, or nothing when it does not exist. Throws
// std::runtime_error when it exists but cannot be read.
std::optional<std::string> readFileIfPresent(const std::string& path);

// Replaces the file's content at once: a temporary file beside it, flushed
// to disk, then renamed over it, so that a crash or a full disk never
// leaves a torn file. An existing file keeps its mode; a new one is
// readable by its owner only. A file or directory that is not writable by
// its mode bits is refused even where the kernel would let root write it.
// Throws std::runtime_error when the file cannot be written; it is then
// left as it was.
void replaceFileAtomically(const std::string& path, std::string_view bytes);

}  // namespace files
