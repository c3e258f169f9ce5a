#include "platform/lock_waiting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "state/run_refusal.h"

namespace {

using platform::LockAttempt;
using std::chrono::seconds;

// The waiting rule with the test's clock, which moves on a second with each
// look at it: a lock of this user's other run is waited for until the
// patience runs out, another user's is refused at once.
TEST(LockWaiting, PatienceAndHolders) {
  struct Case {
    const char* name;
    int heldFor;         // attempts that find the lock held; -1 for always
    const char* holder;  // as the holding run wrote it
    LockAttempt last;    // what the attempt after those gives
    const char* refusal; // empty: no refusal
    bool locked;
  } cases[] = {
      {"free", 0, "", LockAttempt::Taken, "", true},
      {"freed in time", 3, "uid 0", LockAttempt::Taken, "", true},
      {"held past the patience", -1, "uid 0", LockAttempt::Taken, "another run has held the lock on the results for 5 s", false},
      {"holder not yet written", -1, "", LockAttempt::Taken, "another run has held the lock on the results for 5 s", false},
      {"another user's run", -1, "uid 4321", LockAttempt::Taken, "a run of another user (uid 4321) holds the lock", false},
      {"no locks on this file system", 0, "", LockAttempt::Unsupported, "", false},
  };
  for (const auto& c : cases) {
    std::chrono::steady_clock::time_point clock{};
    int attempts = 0;
    const auto attempt = [&] { return c.heldFor < 0 || attempts++ < c.heldFor ? LockAttempt::Held : c.last; };
    const auto now = [&] { return clock += seconds(1); };
    try {
      const bool locked = platform::waitForLock("Output.ini", ".lock", seconds(5), attempt, [&] { return std::string(c.holder); },
                                                "uid 0", now);
      EXPECT_EQ(c.refusal, std::string()) << c.name;
      EXPECT_EQ(locked, c.locked) << c.name;
    } catch (const RunRefusal& refused) {
      EXPECT_NE(std::string(c.refusal), "") << c.name << ": " << refused.what();
      EXPECT_NE(std::string(refused.what()).find(c.refusal), std::string::npos) << c.name << ": " << refused.what();
    }
    // The patience is counted in the clock's time, not in attempts.
    if (c.heldFor < 0 && std::string(c.holder) != "uid 4321") {
      EXPECT_LE(clock.time_since_epoch(), seconds(8)) << c.name;
    }
  }
}

// The patience is exact: a lock still held when the clock reads the start
// plus the patience is refused then, not a moment later or earlier.
TEST(LockWaiting, PatienceIsExact) {
  using std::chrono::milliseconds;
  const milliseconds readings[] = {milliseconds(0), milliseconds(4999), milliseconds(5000), milliseconds(5001)};
  std::size_t looks = 0;
  const auto now = [&] { return std::chrono::steady_clock::time_point(readings[std::min(looks++, std::size_t{3})]); };
  EXPECT_THROW(platform::waitForLock("Output.ini", ".lock", milliseconds(5000), [] { return LockAttempt::Held; },
                                     [] { return std::string("uid 0"); }, "uid 0", now),
               RunRefusal);
  EXPECT_EQ(looks, 3u) << "refused at " << readings[std::min(looks, std::size_t{4}) - 1].count() << " ms";
}

}  // namespace
