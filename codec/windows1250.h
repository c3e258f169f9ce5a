#pragma once
// windows-1250, the ANSI code page of Hungarian Windows, which the exchange
// key and the decrypted token pass through and which carried-over INI
// files are written in.
#include <string>
#include <string_view>

namespace codec {

// windows-1250 bytes to UTF-8. The five bytes that the code page leaves
// undefined (0x81 0x83 0x88 0x90 0x98) map to the C1 controls of the same
// value, as Windows maps them, so that every byte survives a round trip.
std::string windows1250ToUtf8(std::string_view bytes);

// UTF-8 to windows-1250 bytes, one byte per character: a character the
// code page lacks becomes its single best-fit byte where the built-in
// table has one ("ℂ" gives "C"), else "?" (so do "½" and "Œ"). The table is
// the program's own, the same on every platform, so that a key's bytes do
// not depend on where the program runs.
std::string utf8ToWindows1250(std::string_view utf8);

// The character of one windows-1250 byte.
char16_t windows1250Character(unsigned char byte);

}  // namespace codec
