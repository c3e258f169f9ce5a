#pragma once
// The waiting rule of the result file's lock, the same on both sides of
// the platform layer: a lock held by a run of another user is refused at
// once; one held by a run of this user is waited for, with one line on
// standard error, for at most `patience`.
#include <chrono>
#include <functional>
#include <string>

namespace platform {

enum class LockAttempt { Taken, Held, Unsupported };

using SteadyNow = std::function<std::chrono::steady_clock::time_point()>;

// Tries `attempt` until it takes the lock. `holder` tells the user whose run
// holds it, as that run wrote it (empty while unknown); `self` is this
// user, written the same way. `now` tells the time the patience is
// measured in. Returns false where the file system has no locks. Throws
// RunRefusal.
bool waitForLock(const std::string& resultPath, const std::string& lockPath, std::chrono::milliseconds patience,
                 const std::function<LockAttempt()>& attempt, const std::function<std::string()>& holder,
                 const std::string& self, const SteadyNow& now = std::chrono::steady_clock::now);

}  // namespace platform
