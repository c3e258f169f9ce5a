#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace service {

// The eight digits that the service takes for a Hungarian tax number given
// as those eight digits, as all eleven (12345678241) or in the written
// form 12345678-2-41; nothing for any other text. The check digit is left
// to the service, which answers an invalid number as such.
std::optional<std::string> taxpayerIdOf(std::string_view text);

}  // namespace service
