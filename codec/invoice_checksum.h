#pragma once
#include <string>
#include <string_view>

namespace codec {

// CRC-32 (IEEE 802.3, as zlib) of the text, one byte per UTF-16 code unit
// ("?" for every unit from 0x80 up), as an unsigned decimal number.
std::string computeInvoiceChecksum(std::string_view utf8);

}  // namespace codec
