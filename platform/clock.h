#pragma once
// The calendar of a moment, in UTC and in the local time zone, from the
// platform's own time-zone rules.
#include <ctime>

namespace platform {

std::tm utcCalendarOf(std::time_t seconds);
std::tm localCalendarOf(std::time_t seconds);

}  // namespace platform
