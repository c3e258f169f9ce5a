#pragma once
// An invoice as the service gives it back: Base64 text, gzip data inside
// when its compressedContentIndicator is true.
#include <string>
#include <string_view>

namespace service {

enum class Compressed { No, Yes };

// The invoice's bytes, exactly the document the service holds. Throws
// std::runtime_error when compressed content is not gzip data or
// uncompresses past the service's invoice size.
std::string invoiceBytesOf(std::string_view base64, Compressed compressed);

}  // namespace service
