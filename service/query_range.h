#pragma once
// The ranges of a listing: the moments and dates the user gives, and the
// windows of at most 35 days that the service takes one at a time (it
// refuses a longer range with BAD_QUERY_PARAM_RANGE_EXCEEDED).
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace service {

using Moment = std::chrono::sys_seconds;
using Date = std::chrono::year_month_day;

// Which end of a range a text names: a bare date means the start of that
// local day for the start and its last second for the end.
enum class RangeEnd { Start, End };

// A moment given as YYYY-MM-DD (local day), as a local date and time
// (YYYY-MM-DDTHH:MM:SS) or with its offset (a trailing Z or +HH:MM /
// -HH:MM), in UTC; or as a word read at `now`: "today" and "yesterday"
// (local days, as their dates would be), "now" (`now` itself); nothing
// when the text is none of these or names no real day or time.
std::optional<Moment> momentOf(std::string_view text, RangeEnd end, Moment now);
// The same, the words read at the system clock's now.
std::optional<Moment> momentOf(std::string_view text, RangeEnd end);

// A date given as YYYY-MM-DD; nothing for any other text or a day that
// does not exist.
std::optional<Date> dateOf(std::string_view text);
// The same, or "today" and "yesterday": local days at `now`.
std::optional<Date> dateOf(std::string_view text, Moment now);

// A span back from now: minutes ("90"), or a whole number with m
// (minutes), h (hours) or d (days): "90m", "2h", "3d"; nothing for any
// other text, zero, or more than `longest`.
std::optional<std::chrono::minutes> spanOf(std::string_view text, std::chrono::minutes longest);

// The system clock's now, in whole seconds (rounded up).
Moment nowMoment();

template <typename T>
struct Window {
  T from;
  T to;
};

// The longest span the service takes in one request.
inline constexpr int kMaxWindowDays = 35;

// Consecutive windows that cover from..to (from not after to): each ends
// at most 35 × 24 h after it starts, and the next starts one second after
// it ends.
std::vector<Window<Moment>> momentWindows(Moment from, Moment to);

// Consecutive windows of at most 35 calendar days, both ends included,
// the next starting the day after.
std::vector<Window<Date>> dateWindows(Date from, Date to);

// 2026-12-15T10:00:00Z, the form the service takes.
std::string utcText(Moment moment);
// 2026-12-15
std::string dateText(Date date);

}  // namespace service
