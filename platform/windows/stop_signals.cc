#include "platform/stop_signals.h"

#include <windows.h>

#include <atomic>
#include <cstdio>

namespace platform {
namespace {

std::atomic<bool> stopNoted{false};

// Runs on a thread of its own. Ctrl-C and Ctrl-Break are taken over; for
// the console closing (or the session ending) the system ends the process
// once this returns, so it waits for the main thread, which ends the
// process itself once the results are written.
BOOL WINAPI noteStop(DWORD event) {
  const bool first = !stopNoted.exchange(true);
  if (first) {
    constexpr char kNote[] = "invoice-report: stop asked for: the answers so far are written first\r\n";
    DWORD wrote = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), kNote, sizeof kNote - 1, &wrote, nullptr);
  }
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) Sleep(INFINITE);
  return TRUE;
}

}  // namespace

void ignoreFileSizeSignal() {}  // Windows has no file-size limit signal

void deferStopSignals() { SetConsoleCtrlHandler(noteStop, TRUE); }

bool stopRequested() { return stopNoted.load(); }

void endByStopSignal() {
  std::fflush(nullptr);
  ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));  // as Ctrl-C ends a program
}

}  // namespace platform
