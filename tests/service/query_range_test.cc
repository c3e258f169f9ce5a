// The moments and dates of a listing, and their 35-day windows at the
// edges: the service refuses a range of more than 35 days.
#include <gtest/gtest.h>

#include "platform/time_zone.h"
#include "service/query_range.h"

namespace {

using service::Moment;
using service::RangeEnd;

std::string windowsText(const std::vector<service::Window<Moment>>& windows) {
  std::string text;
  for (const auto& w : windows) text += service::utcText(w.from) + ".." + service::utcText(w.to) + " ";
  return text;
}

std::string windowsText(const std::vector<service::Window<service::Date>>& windows) {
  std::string text;
  for (const auto& w : windows) text += service::dateText(w.from) + ".." + service::dateText(w.to) + " ";
  return text;
}

Moment at(const char* utc) { return *service::momentOf(utc, RangeEnd::Start); }

TEST(QueryRange, MomentWindowsAtTheirEdges) {
  struct Case {
    const char* from;
    const char* to;
    const char* windows;
  };
  const Case cases[] = {
      // Exactly 35 × 24 h: one request.
      {"2026-01-01T00:00:00Z", "2026-02-05T00:00:00Z", "2026-01-01T00:00:00Z..2026-02-05T00:00:00Z "},
      // One second more: a second window of that one second.
      {"2026-01-01T00:00:00Z", "2026-02-05T00:00:01Z",
       "2026-01-01T00:00:00Z..2026-02-05T00:00:00Z 2026-02-05T00:00:01Z..2026-02-05T00:00:01Z "},
      {"2026-01-01T00:00:00Z", "2026-03-20T12:00:00Z",
       "2026-01-01T00:00:00Z..2026-02-05T00:00:00Z 2026-02-05T00:00:01Z..2026-03-12T00:00:01Z "
       "2026-03-12T00:00:02Z..2026-03-20T12:00:00Z "},
      // A range of one instant.
      {"2026-01-01T00:00:00Z", "2026-01-01T00:00:00Z", "2026-01-01T00:00:00Z..2026-01-01T00:00:00Z "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(windowsText(service::momentWindows(at(c.from), at(c.to))), c.windows) << c.from << " " << c.to;
  }
}

TEST(QueryRange, DateWindowsSpan35DaysBothEndsIncluded) {
  struct Case {
    const char* from;
    const char* to;
    const char* windows;
  };
  const Case cases[] = {
      {"2026-01-01", "2026-02-04", "2026-01-01..2026-02-04 "},
      {"2026-01-01", "2026-02-05", "2026-01-01..2026-02-04 2026-02-05..2026-02-05 "},
      // Across the end of February in a leap year.
      {"2028-02-01", "2028-04-10", "2028-02-01..2028-03-06 2028-03-07..2028-04-10 "},
      {"2026-12-15", "2026-12-15", "2026-12-15..2026-12-15 "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(windowsText(service::dateWindows(*service::dateOf(c.from), *service::dateOf(c.to))), c.windows)
        << c.from << " " << c.to;
  }
}

TEST(QueryRange, TheFormsOfAMoment) {
  useTimeZone("CET-1");
  struct Case {
    const char* text;
    RangeEnd end;
    const char* utc;  // null: refused
  };
  const Case cases[] = {
      {"2026-12-15T10:00:00Z", RangeEnd::Start, "2026-12-15T10:00:00Z"},
      {"2026-12-15T11:00:00+01:00", RangeEnd::Start, "2026-12-15T10:00:00Z"},
      {"2026-12-15T04:15:00-05:45", RangeEnd::End, "2026-12-15T10:00:00Z"},
      // Local time, and a local day's first and last second.
      {"2026-12-15T11:00:00", RangeEnd::Start, "2026-12-15T10:00:00Z"},
      {"2026-12-15", RangeEnd::Start, "2026-12-14T23:00:00Z"},
      {"2026-12-15", RangeEnd::End, "2026-12-15T22:59:59Z"},
      {"2026-02-29", RangeEnd::Start, nullptr},
      {"2026-12-15T24:00:00Z", RangeEnd::Start, nullptr},
      {"2026-12-15 10:00:00Z", RangeEnd::Start, nullptr},
      {"2026-12-15T10:00Z", RangeEnd::Start, nullptr},
      {"2026-12-15T10:00:00+0100", RangeEnd::Start, nullptr},
      {"15.12.2026", RangeEnd::Start, nullptr},
      {"", RangeEnd::Start, nullptr},
  };
  for (const Case& c : cases) {
    const std::optional<Moment> moment = service::momentOf(c.text, c.end);
    if (c.utc == nullptr) {
      EXPECT_FALSE(moment) << c.text;
    } else {
      ASSERT_TRUE(moment) << c.text;
      EXPECT_EQ(service::utcText(*moment), c.utc) << c.text;
    }
  }
  useStartingTimeZone();
}

// The words a range may hold, read at one moment: half past midnight in
// Budapest is still the day before in UTC, so "today" is the local day.
TEST(QueryRange, TheWordsOfAMomentAndADate) {
  useTimeZone("CET-1");
  const Moment now = at("2026-12-15T23:30:00Z");  // 2026-12-16 00:30 local
  struct Case {
    const char* text;
    RangeEnd end;
    const char* utc;   // the moment; null: refused
    const char* date;  // the date; null: refused
  };
  const Case cases[] = {
      {"now", RangeEnd::End, "2026-12-15T23:30:00Z", nullptr},
      {"now", RangeEnd::Start, "2026-12-15T23:30:00Z", nullptr},
      {"today", RangeEnd::Start, "2026-12-15T23:00:00Z", "2026-12-16"},
      {"today", RangeEnd::End, "2026-12-16T22:59:59Z", "2026-12-16"},
      {"yesterday", RangeEnd::Start, "2026-12-14T23:00:00Z", "2026-12-15"},
      {"Today", RangeEnd::Start, nullptr, nullptr},
      {"tomorrow", RangeEnd::Start, nullptr, nullptr},
      {"todayT10:00:00Z", RangeEnd::Start, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    const std::optional<Moment> moment = service::momentOf(c.text, c.end, now);
    if (c.utc == nullptr) {
      EXPECT_FALSE(moment) << c.text;
    } else {
      ASSERT_TRUE(moment) << c.text;
      EXPECT_EQ(service::utcText(*moment), c.utc) << c.text;
    }
    const std::optional<service::Date> date = service::dateOf(c.text, now);
    if (c.date == nullptr) {
      EXPECT_FALSE(date) << c.text;
    } else {
      ASSERT_TRUE(date) << c.text;
      EXPECT_EQ(service::dateText(*date), c.date) << c.text;
    }
  }
  // Across New Year, back one day.
  EXPECT_EQ(service::dateText(*service::dateOf("yesterday", at("2027-01-01T10:00:00Z"))), "2026-12-31");
  useStartingTimeZone();
}

TEST(QueryRange, SpansBackFromNow) {
  using std::chrono::minutes;
  const minutes year = std::chrono::days(366);
  struct Case {
    const char* text;
    long minutes;  // 0: refused
  };
  const Case cases[] = {
      {"90", 90},  {"90m", 90},  {"2h", 120}, {"3d", 4320}, {"366d", 527040}, {"367d", 0},
      {"0", 0},    {"0h", 0},    {"h", 0},    {"", 0},      {"2x", 0},        {"-2h", 0},
      {"1.5h", 0}, {"2 h", 0},   {"2H", 0},   {"9999999", 0},
  };
  for (const Case& c : cases) {
    const std::optional<minutes> span = service::spanOf(c.text, year);
    if (c.minutes == 0) {
      EXPECT_FALSE(span) << c.text;
    } else {
      ASSERT_TRUE(span) << c.text;
      EXPECT_EQ(span->count(), c.minutes) << c.text;
    }
  }
}

// From a winter day to a summer day: the first day starts at 23:00 UTC,
// the last ends at 21:59:59 UTC, and the window in between is still
// 35 × 24 h. (The dates lie outside the change on both the European and
// the older North American rules, which the Windows runtime applies.)
TEST(QueryRange, RangeAcrossTheSpringChange) {
  useTimeZone("CET-1CEST,M3.5.0,M10.5.0/3");
  const Moment from = *service::momentOf("2026-03-01", RangeEnd::Start);
  const Moment to = *service::momentOf("2026-04-30", RangeEnd::End);
  EXPECT_EQ(windowsText(service::momentWindows(from, to)),
            "2026-02-28T23:00:00Z..2026-04-04T23:00:00Z 2026-04-04T23:00:01Z..2026-04-30T21:59:59Z ");
  useStartingTimeZone();
}

}  // namespace
