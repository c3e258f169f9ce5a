#include "codec/windows1250.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

#include "codec/utf8.h"

namespace codec {
namespace {

class IconvHandle {
 public:
  IconvHandle(const char* to, const char* from) : handle_(iconv_open(to, from)) {
    if (handle_ == reinterpret_cast<iconv_t>(-1)) {
      throw std::runtime_error(std::string("iconv cannot convert ") + from + " to " + to);
    }
  }
  ~IconvHandle() { iconv_close(handle_); }
  IconvHandle(const IconvHandle&) = delete;
  IconvHandle& operator=(const IconvHandle&) = delete;
  iconv_t get() const { return handle_; }

 private:
  iconv_t handle_;
};

// Converts as much as iconv takes; returns the number of input bytes that
// it could not take at the point where it stopped (0 when all went).
std::size_t convert(iconv_t cd, std::string_view& in, std::string& out) {
  char buffer[1024];
  while (!in.empty()) {
    char* src = const_cast<char*>(in.data());
    std::size_t srcLeft = in.size();
    char* dst = buffer;
    std::size_t dstLeft = sizeof buffer;
    const std::size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    out.append(buffer, dst - buffer);
    in.remove_prefix(in.size() - srcLeft);
    if (rc == static_cast<std::size_t>(-1) && errno != E2BIG) return srcLeft;
  }
  return 0;
}

bool isAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; });
}

}  // namespace

std::string windows1250ToUtf8(std::string_view bytes) {
  if (isAscii(bytes)) return std::string(bytes);  // the same in both, and no converter to load
  IconvHandle cd("UTF-8", "WINDOWS-1250");
  std::string out;
  while (convert(cd.get(), bytes, out) != 0) {
    // An undefined byte: Windows gives the C1 control of the same value.
    const unsigned char b = static_cast<unsigned char>(bytes.front());
    out += static_cast<char>(0xC0 | (b >> 6));
    out += static_cast<char>(0x80 | (b & 0x3F));
    bytes.remove_prefix(1);
  }
  return out;
}

std::string utf8ToWindows1250(std::string_view utf8) {
  if (isAscii(utf8)) return std::string(utf8);
  const std::string valid = sanitizeUtf8(utf8);
  IconvHandle cd("WINDOWS-1250//TRANSLIT", "UTF-8");
  std::string out;
  out.reserve(valid.size());
  std::string_view rest = valid;
  while (!rest.empty()) {
    const auto lead = static_cast<unsigned char>(rest.front());
    std::size_t length = 1;
    while (length < rest.size() && (static_cast<unsigned char>(rest[length]) & 0xC0) == 0x80) ++length;
    std::string_view character = rest.substr(0, length);
    rest.remove_prefix(length);
    if (lead < 0x80) {
      out += static_cast<char>(lead);
      continue;
    }
    // The C1 controls that stand for the undefined bytes go back to them;
    // iconv knows nothing of them.
    const auto c1 = static_cast<unsigned char>(character.back());
    if (length == 2 && lead == 0xC2 && (c1 == 0x81 || c1 == 0x83 || c1 == 0x88 || c1 == 0x90 || c1 == 0x98)) {
      out += static_cast<char>(c1);
      continue;
    }
    // One character gives one byte, as the code page conversion does: an
    // approximation of several characters (" 1/2 " for "½") would
    // shift every byte after it.
    std::string converted;
    const bool whole = convert(cd.get(), character, converted) == 0;
    iconv(cd.get(), nullptr, nullptr, nullptr, nullptr);
    out += (whole && converted.size() == 1) ? converted.front() : '?';
  }
  return out;
}

}  // namespace codec
