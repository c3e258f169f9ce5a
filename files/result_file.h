#pragma once
#include <chrono>
#include <string>
#include <vector>

#include "files/ini_writer.h"
#include "platform/result_lock.h"
#include "state/run_state.h"

namespace files {

inline constexpr const char* kResultPath = "Output.ini";

// How long a run waits for another run of the same user that holds the
// result file's lock: a whole run of the other, whose requests may each
// take the service's processing time and an upload on a slow line.
inline constexpr std::chrono::milliseconds kResultLockPatience{15 * 60 * 1000};

// The result file made ready for this run's write before anything is
// sent: a link in its place resolved by the ownership rule, its lock
// taken, and found writable.
struct ResultFile {
  std::string path;    // as the run names it
  std::string target;  // where the write goes
  platform::ResultLock lock;
};

// Throws RunRefusal (nothing sent yet) for a link that may not be
// followed, a lock that cannot be had, or a result file or directory that
// cannot be written.
ResultFile openResultFile(const std::string& path = kResultPath,
                          std::chrono::milliseconds lockPatience = kResultLockPatience);

// The run's outputs as the five keys of section "Response": the three
// answers as Base64 of their UTF-8 bytes, then the transaction ID and the
// exchange token as they are. The entries refer to the state.
std::vector<IniEntry> resultEntries(const RunState& state);

// Writes the run's outputs as five keys of section "Response": the three
// answers as Base64 of their UTF-8 bytes, then the transaction ID and the
// exchange token as they are. All five go into the file in one atomic
// replacement, so that a failure leaves the file as it was; other
// sections, keys and bytes stay as they were. The file is read without
// following a link that has appeared since it was opened. Throws
// RunRefusal ("Unable to write to <path>: <why>") when it cannot be
// written.
void writeResults(const RunState& state, const ResultFile& file);

// openResultFile, then writeResults.
void writeResults(const RunState& state, const std::string& path = kResultPath,
                  std::chrono::milliseconds lockPatience = kResultLockPatience);

}  // namespace files
