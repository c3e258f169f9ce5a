#pragma once
// Where a streaming encoder hands the bytes it has made, a piece at a time.
#include <functional>
#include <string_view>

namespace codec {

using ByteSink = std::function<void(std::string_view)>;

}  // namespace codec
