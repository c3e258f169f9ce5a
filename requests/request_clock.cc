/*
 * Splits time points into calendar fields and prints those as request IDs and time texts. The
 * formatters print the fields as given and convert no time zone, so the caller has to pass a local
 * or a UTC instant as each one expects.
 */
#include "requests/request_clock.h"

#include <cstdio>
#include <ctime>

#include "platform/clock.h"

namespace requests {
namespace {

// std::tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
Instant fromTm(const std::tm& tm, int millisecond) {
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, millisecond};
}

std::time_t secondsOf(Clock::time_point when) {
  return static_cast<std::time_t>(std::chrono::floor<std::chrono::seconds>(when.time_since_epoch()).count());
}

int millisecondsOf(Clock::time_point when) {
  // Floor rounds down before 1970 too, which keeps the remainder between 0 and 999 and in step
  // with secondsOf.
  const auto sinceSecond = when - std::chrono::floor<std::chrono::seconds>(when);
  return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(sinceSecond).count());
}

}  // namespace

Instant utcInstantOf(Clock::time_point when) {
  return fromTm(platform::utcCalendarOf(secondsOf(when)), 0);
}

Instant localInstantOf(Clock::time_point when) {
  return fromTm(platform::localCalendarOf(secondsOf(when)), millisecondsOf(when));
}

Instant utcNow() { return utcInstantOf(Clock::now()); }

std::string requestIdText(const Instant& t) {
  char text[96];
  // 2024-03-05 14:07:09.042 gives D202403051409042; fullRequestIdText gives D20240305140709042.
  std::snprintf(text, sizeof text, "D%04d%02d%02d%02d%02d%03d", t.year, t.month, t.day, t.hour, t.second,
                t.millisecond);
  return text;
}

std::string fullRequestIdText(const Instant& t) {
  char text[96];
  std::snprintf(text, sizeof text, "D%04d%02d%02d%02d%02d%02d%03d", t.year, t.month, t.day, t.hour, t.minute,
                t.second, t.millisecond);
  return text;
}

std::string timestampText(const Instant& t) {
  // Seven ints of at most 11 characters, 7 fixed characters and the closing null make 85, so the
  // text fits whatever the fields hold.
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", t.year, t.month, t.day, t.hour,
                t.minute, t.second, t.millisecond);
  return text;
}

std::string signatureTimeText(const Instant& t) {
  char text[96];
  std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute,
                t.second);
  return text;
}

}  // namespace requests
