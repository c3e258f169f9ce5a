#pragma once
// A Windows command line split into its arguments, by this program's own
// rules, the same on every Windows: the program's own name first (up
// to its closing double quote when it starts with one, else up to the
// first blank or tab); then arguments at blanks and tabs; a stretch
// between double quotes may hold blanks and tabs, and its quotes are
// dropped; there is no escape character; "*" and "?" are passed on as
// they are. Used on Windows; tested everywhere.
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The program's name and its arguments, in order.
std::vector<std::string> splitCommandLine(std::string_view commandLine);

}  // namespace platform
