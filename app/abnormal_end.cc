/*
 * Turns a stopped run into its closing lines and exit code, flushing standard output before
 * anything goes to standard error.
 */
#include "app/abnormal_end.h"

#include <cstdio>
#include <iostream>

#include "codec/control_characters.h"
#include "state/run_refusal.h"

namespace app {

namespace {

void showRefusal(const std::exception_ptr& failure) {
  try {
    // Rethrowing recovers the exception's type; a null pointer must not be rethrown, so it shows
    // nothing.
    if (failure) std::rethrow_exception(failure);
  } catch (const RunRefusal& refused) {
    std::cerr << "invoice-report: " << codec::terminalText(refused.what()) << "\n";
  } catch (...) {
  }
}

}  // namespace

int abnormalEnd(std::exception_ptr failure) {
  std::cout.flush();
  std::fflush(stdout);
  showRefusal(failure);
  std::cerr << "\r\nAbnormal program termination\r\n";
  std::cerr.flush();
  std::fflush(stderr);
  return kAbnormalExitCode;
}

}  // namespace app
