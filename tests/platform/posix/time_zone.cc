#include "platform/time_zone.h"

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace {

const std::optional<std::string>& startingZone() {
  static const std::optional<std::string> zone = [] {
    const char* value = std::getenv("TZ");
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
  }();
  return zone;
}

}  // namespace

void useTimeZone(const char* rule) {
  startingZone();
  setenv("TZ", rule, 1);
  tzset();
}

void useStartingTimeZone() {
  if (startingZone()) setenv("TZ", startingZone()->c_str(), 1);
  else unsetenv("TZ");
  tzset();
}
