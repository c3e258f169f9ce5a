#pragma once
// How a console program meets its caller: its arguments and its standard
// streams.
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Prepares standard output and error as the callers expect them. POSIX: a
// closed stream (a pipe into `head`) makes writes fail rather than end the
// process, so that the result file is still written. Windows: a stream
// that is a console (std::cout, std::cerr) shows the program's UTF-8 text
// as UTF-16 (WriteConsoleW), whatever the console's code page; a
// redirected one gets the UTF-8 bytes: standard output in text mode (each
// line feed goes out as CR LF), standard error in binary mode, so that the
// bytes written to it are exactly those.
void prepareStandardStreams();

// The program's arguments, its own name left out, as UTF-8. POSIX: as the
// shell split them. Windows: the whole command line, split by
// splitCommandLine.
std::vector<std::string> programArguments(int argc, char** argv);

// Whether standard error is a terminal that a person watches (progress is
// shown there, and only there).
bool standardErrorIsTerminal();

// Writes the bytes to standard output exactly, whatever mode the stream is
// in (Windows' text mode would turn each line feed into CR LF); on a
// Windows console, shown as UTF-8 text.
// Returns false when they could not all be written.
bool writeStandardOutputBytes(std::string_view bytes);

}  // namespace platform
