#include "platform/console.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

#include "platform/command_line.h"
#include "platform/windows/wide_text.h"

namespace platform {

void prepareStandardStreams() {
  _setmode(_fileno(stdout), _O_TEXT);
  _setmode(_fileno(stderr), _O_BINARY);
}

std::vector<std::string> programArguments(int, char**) {
  std::vector<std::string> parts = splitCommandLine(utf8Of(GetCommandLineW()));
  if (!parts.empty()) parts.erase(parts.begin());
  return parts;
}

bool standardErrorIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

bool writeStandardOutputBytes(std::string_view bytes) {
  std::fflush(stdout);
  _setmode(_fileno(stdout), _O_BINARY);
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size();
  const bool flushed = std::fflush(stdout) == 0;
  _setmode(_fileno(stdout), _O_TEXT);
  return written && flushed;
}

}  // namespace platform
