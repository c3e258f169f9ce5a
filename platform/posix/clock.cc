/*
 * Breaks a time down into UTC or local calendar fields with the reentrant POSIX calls.
 */
#include "platform/clock.h"

namespace platform {

std::tm utcCalendarOf(std::time_t seconds) {
  std::tm tm{};
  gmtime_r(&seconds, &tm);
  return tm;
}

std::tm localCalendarOf(std::time_t seconds) {
  std::tm tm{};
  localtime_r(&seconds, &tm);
  return tm;
}

}  // namespace platform
