/*
 * Breaks seconds since the epoch into calendar fields, in UTC or local time.
 */
#include "platform/clock.h"

namespace platform {

std::tm utcCalendarOf(std::time_t seconds) {
  std::tm tm{};
  gmtime_s(&tm, &seconds);
  return tm;
}

std::tm localCalendarOf(std::time_t seconds) {
  std::tm tm{};
  localtime_s(&tm, &seconds);
  return tm;
}

}  // namespace platform
