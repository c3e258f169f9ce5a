/*
 * Hands the program its arguments and its standard streams on POSIX.
 */
#include "platform/console.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>

namespace platform {

// With SIGPIPE ignored, writing to a closed pipe fails with EPIPE instead of ending the process.
void prepareStandardStreams() { std::signal(SIGPIPE, SIG_IGN); }

std::vector<std::string> programArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

bool standardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

bool writeStandardOutputBytes(std::string_view bytes) {
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size();
  // Buffered bytes may fail only at the flush, so both results count.
  return std::fflush(stdout) == 0 && written;
}

}  // namespace platform
