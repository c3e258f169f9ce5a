/*
 * Reads the dates, times and spans a user types, cuts long ranges into windows the service
 * accepts, and writes moments and dates back as text. Parsing is strict and fixed-width: a text
 * that doesn't fit gives nothing rather than a guess. Moments are held as whole UTC seconds; local
 * time matters only while a day word, bare date or time without offset is converted. The overloads
 * without `now` read the clock and pass it on, so the others can be called with a fixed time.
 */
#include "service/query_range.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "platform/clock.h"

namespace service {
namespace {

using std::chrono::days;
using std::chrono::seconds;

// Reads exactly `width` digits at `at`.
std::optional<int> digitsAt(std::string_view text, std::size_t at, std::size_t width) {
  // Tested first so the loop can't read past the end. The value is an int, so `width` must stay at
  // 9 or less; spanOf asks for the most, 6.
  if (at + width > text.size()) return std::nullopt;
  int value = 0;
  for (std::size_t i = at; i < at + width; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

struct TimeOfDay {
  int hour, minute, second;
};

std::optional<TimeOfDay> timeOfDayOf(std::string_view text) {
  if (text.size() != 8 || text[2] != ':' || text[5] != ':') return std::nullopt;
  const auto h = digitsAt(text, 0, 2), m = digitsAt(text, 3, 2), s = digitsAt(text, 6, 2);
  // Seconds stop at 59, so a leap second written as 23:59:60 is refused.
  if (!h || !m || !s || *h > 23 || *m > 59 || *s > 59) return std::nullopt;
  return TimeOfDay{*h, *m, *s};
}

// The UTC moment of a local date and time, by the local time zone's rules
// (a time that a daylight-saving change skips or repeats is taken as the
// library resolves it).
Moment localToUtc(Date date, TimeOfDay time) {
  std::tm local{};
  local.tm_year = static_cast<int>(date.year()) - 1900;
  local.tm_mon = static_cast<int>(static_cast<unsigned>(date.month())) - 1;
  local.tm_mday = static_cast<int>(static_cast<unsigned>(date.day()));
  local.tm_hour = time.hour;
  local.tm_min = time.minute;
  local.tm_sec = time.second;
  // Leaves it to mktime to decide whether daylight-saving time applies on that date; a fixed 0
  // would read summer times as standard time and shift them.
  local.tm_isdst = -1;
  return Moment(seconds(std::mktime(&local)));
}

// "+01:00", "-05:45" or "Z" as an offset east of UTC.
std::optional<seconds> offsetOf(std::string_view text) {
  if (text == "Z") return seconds(0);
  if (text.size() != 6 || (text[0] != '+' && text[0] != '-') || text[3] != ':') return std::nullopt;
  const auto h = digitsAt(text, 1, 2), m = digitsAt(text, 4, 2);
  if (!h || !m || *h > 23 || *m > 59) return std::nullopt;
  const seconds offset = std::chrono::hours(*h) + std::chrono::minutes(*m);
  // The sign covers hours and minutes together: "-05:45" is -(5 h + 45 min) = -20700 seconds.
  return text[0] == '-' ? -offset : offset;
}

// The local day that holds `now`.
Date localDayOf(Moment now) {
  const std::tm local = platform::localCalendarOf(static_cast<std::time_t>(now.time_since_epoch().count()));
  return Date{std::chrono::year(local.tm_year + 1900), std::chrono::month(static_cast<unsigned>(local.tm_mon + 1)),
              std::chrono::day(static_cast<unsigned>(local.tm_mday))};
}

// "today" and "yesterday" at `now`.
std::optional<Date> dayWordOf(std::string_view text, Moment now) {
  if (text == "today") return localDayOf(now);
  // Going through sys_days makes the step cross month and year ends: the day before 1 March 2026
  // is 28 February.
  if (text == "yesterday") return Date(std::chrono::sys_days(localDayOf(now)) - days(1));
  return std::nullopt;
}

}  // namespace

// Rounding down could put "now" before something that happened earlier in the same second, and a
// range ending now would miss it.
Moment nowMoment() { return std::chrono::ceil<seconds>(std::chrono::system_clock::now()); }

std::optional<Date> dateOf(std::string_view text, Moment now) {
  if (const std::optional<Date> day = dayWordOf(text, now)) return day;
  return dateOf(text);
}

std::optional<Moment> momentOf(std::string_view text, RangeEnd end) { return momentOf(text, end, nowMoment()); }

std::optional<std::chrono::minutes> spanOf(std::string_view text, std::chrono::minutes longest) {
  if (text.empty()) return std::nullopt;
  long unit = 1;
  std::string_view number = text;
  const char last = text.back();
  if (last == 'm' || last == 'h' || last == 'd') {
    unit = last == 'm' ? 1 : last == 'h' ? 60 : 24 * 60;
    number.remove_suffix(1);
  }
  // Six digits keep the product small: 999999 days is 1,439,998,560 minutes, which fits even a
  // 32-bit long.
  if (number.empty() || number.size() > 6) return std::nullopt;
  const std::optional<int> count = digitsAt(number, 0, number.size());
  if (!count || *count == 0) return std::nullopt;
  // "3d" gives 3 × 1440 = 4320 minutes. With a longest span of 366 days, "366d" is accepted and
  // "367d" is not.
  const std::chrono::minutes span(*count * unit);
  if (span > longest) return std::nullopt;
  return span;
}

std::optional<Date> dateOf(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  const auto y = digitsAt(text, 0, 4), m = digitsAt(text, 5, 2), d = digitsAt(text, 8, 2);
  if (!y || !m || !d) return std::nullopt;
  const Date date{std::chrono::year(*y), std::chrono::month(static_cast<unsigned>(*m)),
                  std::chrono::day(static_cast<unsigned>(*d))};
  // Digits alone would let 2026-02-30 through; ok() checks the day against its month and leap
  // years.
  if (!date.ok()) return std::nullopt;
  return date;
}

std::optional<Moment> momentOf(std::string_view text, RangeEnd end, Moment now) {
  if (text == "now") return now;
  const std::optional<Date> day = dayWordOf(text, now);
  // A text shorter than 10 characters is passed on whole and refused by dateOf for its length.
  const std::optional<Date> date = day ? day : dateOf(text.substr(0, 10));
  if (!date) return std::nullopt;
  if (day || text.size() == 10) {
    if (end == RangeEnd::Start) return localToUtc(*date, {0, 0, 0});
    return localToUtc(*date, {23, 59, 59});
  }
  // The length test must come before the cuts below, as substr(19) throws on a shorter text.
  if (text.size() < 19 || text[10] != 'T') return std::nullopt;
  const std::optional<TimeOfDay> time = timeOfDayOf(text.substr(11, 8));
  if (!time) return std::nullopt;
  const std::string_view zone = text.substr(19);
  if (zone.empty()) return localToUtc(*date, *time);
  const std::optional<seconds> offset = offsetOf(zone);
  if (!offset) return std::nullopt;
  const Moment asIfUtc =
      std::chrono::sys_days(*date) + std::chrono::hours(time->hour) + std::chrono::minutes(time->minute) +
      seconds(time->second);
  // An offset east of UTC is ahead of it, so it is subtracted: 11:00:00+01:00 becomes 10:00:00Z.
  return asIfUtc - *offset;
}

std::vector<Window<Moment>> momentWindows(Moment from, Moment to) {
  std::vector<Window<Moment>> windows;
  for (Moment start = from;;) {
    const Moment end = std::min(to, start + days(kMaxWindowDays));
    windows.push_back({start, end});
    // Tested before stepping on, so exactly 35 days give one window. One second more gives a
    // second window that starts and ends at `to`.
    if (end >= to) break;
    start = end + seconds(1);
  }
  return windows;
}

std::vector<Window<Date>> dateWindows(Date from, Date to) {
  std::vector<Window<Date>> windows;
  for (std::chrono::sys_days start = from;;) {
    // One less than the limit because both ends count as days. 1 January to 31 March 2026 becomes
    // 1 January to 4 February, 5 February to 11 March, and 12 to 31 March: 35 + 35 + 20 = 90 days.
    const std::chrono::sys_days end = std::min(std::chrono::sys_days(to), start + days(kMaxWindowDays - 1));
    windows.push_back({Date(start), Date(end)});
    if (end >= std::chrono::sys_days(to)) break;
    start = end + days(1);
  }
  return windows;
}

std::string utcText(Moment moment) {
  // Floor, unlike truncation, keeps the time of day from going negative for moments before 1970.
  const std::chrono::sys_days day = std::chrono::floor<days>(moment);
  const std::chrono::hh_mm_ss<seconds> time(moment - day);
  char text[32];
  std::snprintf(text, sizeof text, "%sT%02d:%02d:%02dZ", dateText(Date(day)).c_str(),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  return text;
}

std::string dateText(Date date) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
  return text;
}

}  // namespace service
