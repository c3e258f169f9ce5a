#pragma once
// A new file that only its owner may read, for answers that must not be
// lost when the result file cannot take them.
#include <string>
#include <string_view>

namespace platform {

// Makes `path` (never an existing file or link) readable and writable by
// its owner only, writes the bytes and flushes them to disk. Returns
// false, having touched nothing, when something of that name exists (a
// file, a directory, a link); throws std::runtime_error, with the path and
// the reason, when it cannot make it otherwise; a file that was made but
// not completed is removed.
bool writeNewPrivateFile(const std::string& path, std::string_view bytes);

// The user's directory for temporary files (TMPDIR, else /tmp; Windows:
// GetTempPath).
std::string userTemporaryDirectory();

}  // namespace platform
