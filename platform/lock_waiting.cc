/*
 * Polls for a lock through callbacks, so the rule itself knows nothing of how the platform locks.
 * Each round tries the lock first, then asks who holds it, then decides between refusing and
 * sleeping 20 ms.
 */
#include "platform/lock_waiting.h"

#include <iostream>
#include <thread>

#include "codec/control_characters.h"
#include "state/run_refusal.h"

namespace platform {

bool waitForLock(const std::string& resultPath, const std::string& lockPath, std::chrono::milliseconds patience,
                 const std::function<LockAttempt()>& attempt, const std::function<std::string()>& holder,
                 const std::string& self, const SteadyNow& now) {
  const auto deadline = now() + patience;
  bool announced = false;
  for (;;) {
    // Tried before the deadline is checked, so even zero patience gets one attempt.
    const LockAttempt tried = attempt();
    if (tried == LockAttempt::Taken) return true;
    if (tried == LockAttempt::Unsupported) return false;
    const std::string holding = holder();
    std::string refusal;
    // An empty holder is not taken for another user: the wait goes on until the holder is known or
    // the patience ends.
    if (!holding.empty() && holding != self) {
      refusal = "a run of another user (" + holding + ") holds the lock on the results";
    } else if (now() >= deadline) {
      refusal = "another run has held the lock on the results for " + std::to_string(patience.count() / 1000) + " s";
    }
    if (!refusal.empty()) throw RunRefusal(resultPath + ": " + refusal + " (" + lockPath + "); nothing was sent");
    if (!announced) {
      std::cerr << "invoice-report: waiting for another run to write its results to " << codec::terminalText(resultPath) << "\n"
                << std::flush;
      announced = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace platform
