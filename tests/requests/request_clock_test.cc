/*
 * Checks the request clock against results worked out by hand: request ids come from local time,
 * timestamps and signature times from UTC. Fixed instants go in through utc() and come out as
 * text, so the outcome rests on the zone the test sets. That zone belongs to the whole process, so
 * a test that changes it restores the starting one. Tests that read the real clock check form,
 * agreement with the system clock or uniqueness instead.
 */
#include "requests/request_clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <regex>
#include <set>

#include "platform/time_zone.h"
#include "requests/service_interface.h"

namespace {

using namespace std::chrono;

// Sets a fixed time zone for the test's process (one hour ahead of UTC,
// no daylight saving).
struct CentralEuropeanTime {
  // The sign in this POSIX form counts westward, so -1 means ahead of UTC.
  CentralEuropeanTime() { useTimeZone("CET-1"); }
  ~CentralEuropeanTime() { useStartingTimeZone(); }
};

requests::Clock::time_point utc(int y, unsigned mo, unsigned d, int h, int mi, int s, int ms) {
  return sys_days{year{y} / month{mo} / day{d}} + hours{h} + minutes{mi} + seconds{s} + milliseconds{ms};
}

TEST(RequestClock, WorkedExamples) {
  CentralEuropeanTime cet;
  // The first id reads D, 2019-03-05, hour 14, second 09, millisecond 123. The second case crosses
  // midnight, so its id says 2019 while its UTC texts still say 2018.
  struct Case { requests::Clock::time_point when; const char* requestId; const char* timestamp; const char* signatureTime; } cases[] = {
      {utc(2019, 3, 5, 13, 7, 9, 123), "D201903051409123", "2019-03-05T13:07:09.000Z", "20190305130709"},
      {utc(2018, 12, 31, 23, 30, 5, 7), "D201901010005007", "2018-12-31T23:30:05.000Z", "20181231233005"},
      {utc(2019, 3, 5, 13, 7, 9, 999), "D201903051409999", "2019-03-05T13:07:09.000Z", "20190305130709"},
      {utc(2020, 1, 1, 0, 0, 0, 0), "D202001010100000", "2020-01-01T00:00:00.000Z", "20200101000000"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(requests::requestIdText(requests::localInstantOf(c.when)), c.requestId);
    const requests::Instant u = requests::utcInstantOf(c.when);
    EXPECT_EQ(requests::timestampText(u), c.timestamp);
    EXPECT_EQ(requests::signatureTimeText(u), c.signatureTime);
  }
}

TEST(RequestClock, RequestIdHasNoMinutes) {
  CentralEuropeanTime cet;
  EXPECT_EQ(requests::requestIdText(requests::localInstantOf(utc(2019, 3, 5, 13, 7, 9, 1))),
            requests::requestIdText(requests::localInstantOf(utc(2019, 3, 5, 13, 48, 9, 1))));
}

TEST(RequestClock, RepeatedAutumnHourUsesTheTrueOffset) {
  // Summer time ends on the last Sunday of October at 03:00 local time. A detour through local
  // time could merge the two instants below.
  useTimeZone("CET-1CEST,M3.5.0,M10.5.0/3");
  // 00:30 and 01:30 UTC on 27 October 2019 are both 02:30 local time.
  EXPECT_EQ(requests::timestampText(requests::utcInstantOf(utc(2019, 10, 27, 0, 30, 0, 0))), "2019-10-27T00:30:00.000Z");
  EXPECT_EQ(requests::timestampText(requests::utcInstantOf(utc(2019, 10, 27, 1, 30, 0, 0))), "2019-10-27T01:30:00.000Z");
  useStartingTimeZone();
}

std::string systemUtcText(std::time_t when) {
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d%H%M%S", std::gmtime(&when));
  return text;
}

// CTest runs the suite in a zone away from UTC, where a local reading
// taken for UTC shows.
// Both readings from the clock utcNow reads: std::time() can lag it by a
// second's fraction, and so name the second before.
TEST(RequestClock, NowIsTrueUtc) {
  using std::chrono::system_clock;
  const std::time_t before = system_clock::to_time_t(system_clock::now());
  const std::string now = requests::signatureTimeText(requests::utcNow());
  const std::time_t after = system_clock::to_time_t(system_clock::now());
  // The second may turn between the readings, say 09 before and 10 after, so either text is
  // accepted.
  EXPECT_TRUE(now == systemUtcText(before) || now == systemUtcText(after)) << now;
}

TEST(RequestClock, NowHasWholeSecondsAndTheIdsForm) {
  EXPECT_TRUE(requests::timestampText(requests::utcNow()).ends_with(".000Z"));
  const std::string id = requests::newRequestId(ServiceInterface::V1_1);
  EXPECT_EQ(id.size(), 16u);
  EXPECT_EQ(id.front(), 'D');
  EXPECT_EQ(id.find_first_not_of("0123456789", 1), std::string::npos);
}

TEST(RequestClock, Interface30IdsHaveTheFullTimeAndNeverRepeat) {
  CentralEuropeanTime cet;
  EXPECT_EQ(requests::fullRequestIdText(requests::localInstantOf(utc(2019, 3, 5, 13, 7, 9, 12))), "D20190305140709012");
  std::set<std::string> seen;
  for (int i = 0; i < 2000; ++i) {  // many within one millisecond
    const std::string id = requests::newRequestId(ServiceInterface::V3_0);
    EXPECT_TRUE(std::regex_match(id, std::regex("D[0-9]{17}_[A-Za-z0-9]{10}"))) << id;
    // insert reports false for an id already in the set. Ids made within one millisecond can
    // differ only after the underscore.
    EXPECT_TRUE(seen.insert(id).second) << id;
  }
}

}  // namespace
