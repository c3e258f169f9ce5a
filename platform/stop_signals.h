#pragma once
// The signals that end a run from outside (POSIX: SIGHUP, SIGINT, SIGQUIT,
// SIGTERM, SIGALRM, SIGUSR1, SIGUSR2; Windows: Ctrl-C, Ctrl-Break, the
// console closing). Until deferStopSignals they end the process as they
// always do. Once the submission is about to leave, a run must not end
// before it has recorded what the service may have taken: from then on a
// stop is only noted, the transfer under way ends (but the submission's
// own), the results are written, and endByStopSignal ends the process as
// the signal would have.
namespace platform {

// A write past the file-size limit (RLIMIT_FSIZE) fails with an error the
// run can report, rather than killing the process without a word.
void ignoreFileSizeSignal();

void deferStopSignals();

// Whether a stop signal came after deferStopSignals.
bool stopRequested();

// Ends the process as the noted signal would have ended it.
[[noreturn]] void endByStopSignal();

}  // namespace platform
