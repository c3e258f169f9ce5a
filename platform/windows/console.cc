#include "platform/console.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <streambuf>

#include "platform/command_line.h"
#include "platform/windows/wide_text.h"

namespace platform {
namespace {

// The console's own handle behind a standard stream, or null when the
// stream is redirected (a file, a pipe: the ERP's byte stream).
HANDLE consoleOf(DWORD standardHandle) {
  HANDLE handle = GetStdHandle(standardHandle);
  DWORD mode = 0;
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode)) return nullptr;
  return handle;
}

// Shows UTF-8 text on the console as UTF-16: bytes written with WriteFile
// would be read in the console's code page, and every accent broken.
bool writeConsoleText(HANDLE console, std::string_view utf8) {
  const std::wstring wide = wideOf(utf8);
  // In pieces the console takes at once, never between a surrogate pair.
  constexpr std::size_t kPiece = 8192;
  std::size_t at = 0;
  while (at < wide.size()) {
    std::size_t count = std::min(kPiece, wide.size() - at);
    if (at + count < wide.size() && IS_HIGH_SURROGATE(wide[at + count - 1])) --count;
    DWORD written = 0;
    if (!WriteConsoleW(console, wide.data() + at, static_cast<DWORD>(count), &written, nullptr) || written == 0) {
      return false;
    }
    at += written;
  }
  return true;
}

// The length of the text's complete UTF-8 characters: a character whose
// last bytes have not been written yet waits for them.
std::size_t completeLength(std::string_view bytes) {
  const std::size_t size = bytes.size();
  for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
    const auto byte = static_cast<unsigned char>(bytes[size - back]);
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    return length > back ? size - back : size;
  }
  return size;
}

// A standard stream's buffer that shows what the program writes on the
// console (std::cout and std::cerr, when they are one).
class ConsoleBuffer : public std::streambuf {
 public:
  explicit ConsoleBuffer(HANDLE console) : console_(console) { setp(buffer_, buffer_ + sizeof buffer_); }

 protected:
  int_type overflow(int_type ch) override {
    if (!writeComplete()) return traits_type::eof();
    if (!traits_type::eq_int_type(ch, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(ch);
      pbump(1);
    }
    return traits_type::not_eof(ch);
  }

  int sync() override { return writeComplete() ? 0 : -1; }

 private:
  // Writes the complete characters and keeps the bytes of an incomplete
  // one at the front.
  bool writeComplete() {
    const std::string_view pending(pbase(), static_cast<std::size_t>(pptr() - pbase()));
    const std::size_t complete = completeLength(pending);
    const bool written = writeConsoleText(console_, pending.substr(0, complete));
    const std::size_t kept = pending.size() - complete;
    std::char_traits<char>::move(buffer_, pending.data() + complete, kept);
    setp(buffer_, buffer_ + sizeof buffer_);
    pbump(static_cast<int>(kept));
    return written;
  }

  HANDLE console_;
  char buffer_[4096];
};

// Standard output's console, when it is one (set once, at the start).
HANDLE outputConsole = nullptr;

void showOnConsole(std::ostream& stream, HANDLE console) {
  // Never destroyed: the streams are flushed at exit, after static objects
  // of this file would be gone.
  stream.rdbuf(new ConsoleBuffer(console));
}

}  // namespace

void prepareStandardStreams() {
  _setmode(_fileno(stdout), _O_TEXT);
  _setmode(_fileno(stderr), _O_BINARY);
  outputConsole = consoleOf(STD_OUTPUT_HANDLE);
  if (outputConsole != nullptr) showOnConsole(std::cout, outputConsole);
  if (HANDLE errorConsole = consoleOf(STD_ERROR_HANDLE)) showOnConsole(std::cerr, errorConsole);
}

std::vector<std::string> programArguments(int, char**) {
  std::vector<std::string> parts = splitCommandLine(utf8Of(GetCommandLineW()));
  if (!parts.empty()) parts.erase(parts.begin());
  return parts;
}

bool standardErrorIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

bool writeStandardOutputBytes(std::string_view bytes) {
  std::cout.flush();
  std::fflush(stdout);
  if (outputConsole != nullptr) return writeConsoleText(outputConsole, bytes);
  _setmode(_fileno(stdout), _O_BINARY);
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size();
  const bool flushed = std::fflush(stdout) == 0;
  _setmode(_fileno(stdout), _O_TEXT);
  return written && flushed;
}

}  // namespace platform
