#pragma once
// Request IDs and the two time texts of a request.
#include <chrono>
#include <string>

namespace requests {

// A calendar date and time of day; local or UTC by where it comes from.
struct Instant {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
};

using Clock = std::chrono::system_clock;

// The UTC instant of the time point, truncated (never rounded) to the
// whole second.
Instant utcInstantOf(Clock::time_point when);
// The local instant of the time point, milliseconds included.
Instant localInstantOf(Clock::time_point when);

// The current UTC instant truncated to the second, from the true UTC clock.
Instant utcNow();

// "D", then year, month, day, hour, second and millisecond of the local
// instant: the form the service's request IDs have, minutes left out.
std::string requestIdText(const Instant& local);
// "D", then the local instant's date and time to the millisecond.
std::string fullRequestIdText(const Instant& local);

// yyyy-MM-ddTHH:mm:ss.zzzZ
std::string timestampText(const Instant& utc);
// yyyyMMddHHmmss
std::string signatureTimeText(const Instant& utc);

}  // namespace requests
