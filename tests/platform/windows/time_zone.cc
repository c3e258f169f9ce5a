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

// The C runtime reads TZ in its own form ("CET-1"); a rule for daylight
// saving beyond the zone's name is not read.
void useTimeZone(const char* rule) {
  startingZone();
  _putenv_s("TZ", rule);
  _tzset();
}

void useStartingTimeZone() {
  _putenv_s("TZ", startingZone() ? startingZone()->c_str() : "");
  _tzset();
}
