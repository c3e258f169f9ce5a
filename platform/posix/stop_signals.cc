#include "platform/stop_signals.h"

#include <unistd.h>

#include <csignal>
#include <cstdlib>

namespace platform {
namespace {

volatile std::sig_atomic_t stopSignal = 0;

constexpr int kStopSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGALRM, SIGUSR1, SIGUSR2};

extern "C" void noteStop(int signal) {
  if (stopSignal == 0) stopSignal = signal;
  // write(2) is safe in a handler; the stream objects are not.
  constexpr char kNote[] = "invoice-report: stop asked for: the answers so far are written first\n";
  (void)!write(STDERR_FILENO, kNote, sizeof kNote - 1);
}

}  // namespace

void ignoreFileSizeSignal() { std::signal(SIGXFSZ, SIG_IGN); }

void deferStopSignals() {
  struct sigaction action {};
  action.sa_handler = noteStop;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signal : kStopSignals) sigaction(signal, &action, nullptr);
}

bool stopRequested() { return stopSignal != 0; }

void endByStopSignal() {
  const int signal = stopSignal;
  std::signal(signal, SIG_DFL);
  std::raise(signal);
  std::_Exit(128 + signal);  // a signal the process ignored from its start
}

}  // namespace platform
