#pragma once
#include <string>
#include <string_view>

namespace codec {

// The text with every C0 control character (NUL, tab, CR, LF, ...) and DEL
// replaced by a space, so that it stays on one line and holds no byte
// that line-based readers trip over.
std::string controlsAsSpaces(std::string_view text);

// Whether the text holds a C0 control character or DEL.
bool hasControlCharacter(std::string_view text);

}  // namespace codec
