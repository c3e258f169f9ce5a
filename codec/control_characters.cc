#include "codec/control_characters.h"

#include <algorithm>

namespace codec {
namespace {

bool isControl(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b < 0x20 || b == 0x7F;
}

}  // namespace

std::string controlsAsSpaces(std::string_view text) {
  std::string out(text);
  std::replace_if(out.begin(), out.end(), isControl, ' ');
  return out;
}

bool hasControlCharacter(std::string_view text) { return std::any_of(text.begin(), text.end(), isControl); }

}  // namespace codec
