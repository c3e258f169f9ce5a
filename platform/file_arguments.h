#pragma once
// The files a program's file arguments name. A POSIX shell expands "*"
// and "?" before the program starts; the Windows shells do not, so a
// Windows program expands them itself, as Windows programs do.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// The most names one argument may stand for: far beyond any real day's
// invoices, low enough that a runaway directory cannot exhaust memory.
inline constexpr std::size_t kMaxNamedFiles = 100000;

// The arguments that one argument stands for. POSIX: the argument itself
// (the shell has expanded it already). Windows: where the argument's last
// path component holds "*" or "?" (which no Windows file name may hold),
// the entries of its directory whose own long names match it ("*" any
// run of characters, "?" one, letters of either case alike; "." and ".."
// never), each with the argument's directory part as given, in byte
// order of their UTF-8 names: none when nothing matches; any other
// argument itself. Throws RunRefusal past kMaxNamedFiles.
std::vector<std::string> expandWildcards(const std::string& argument);

// The regular files (a link followed) of the directory, not of its
// subdirectories, whose names end with `extension` (".xml"), as the
// platform's shell names them with DIR/*.xml (POSIX: the case as given,
// no name that starts with "."; Windows: either case), each joined to
// the directory as given, in byte order of their UTF-8 names. Nothing
// when the path is not a directory. Throws RunRefusal when the directory
// cannot be read, or past kMaxNamedFiles.
std::optional<std::vector<std::string>> filesOfDirectory(const std::string& path, const std::string& extension);

}  // namespace platform
