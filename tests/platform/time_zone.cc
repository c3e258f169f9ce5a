/*
 * Switches the process's TZ and back: startingZone() captures the first value once, so useTimeZone
 * calls it before changing anything, and useStartingTimeZone restores that copy or unsets TZ.
 */
#include "platform/time_zone.h"

#include <cstdlib>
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
  setTimeZoneVariable(rule);
}

void useStartingTimeZone() { setTimeZoneVariable(startingZone() ? startingZone()->c_str() : nullptr); }
