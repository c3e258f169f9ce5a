/*
 * Saves the run's five keys under a fresh name, first beside the result file and then in the
 * user's temporary directory, collecting the reason for each failure until one write succeeds or
 * both places have failed.
 */
#include "files/unsaved_results.h"

#include <stdexcept>

#include "codec/random_text.h"
#include "files/ini_writer.h"
#include "files/result_file.h"
#include "platform/clock.h"
#include "platform/local_file.h"
#include "platform/private_file.h"

namespace files {
namespace {

constexpr std::size_t kRandomLength = 10;

}  // namespace

std::string unsavedResultsName(const std::string& resultPath, std::time_t utcNow, const std::string& randomPart) {
  const std::tm utc = platform::utcCalendarOf(utcNow);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
  return platform::fileNameOf(resultPath) + ".unsaved-" + stamp + "-" + randomPart;
}

// Captures the path by value, so the source stays usable after the argument is gone.
UnsavedNameSource randomUnsavedNames(const std::string& resultPath) {
  return [resultPath] {
    return unsavedResultsName(resultPath, std::time(nullptr), codec::randomAlphanumeric(kRandomLength));
  };
}

std::string saveUnsavedResults(const RunState& state, const std::string& resultPath) {
  return saveUnsavedResults(state, resultPath, randomUnsavedNames(resultPath));
}

std::string saveUnsavedResults(const RunState& state, const std::string& resultPath, const UnsavedNameSource& names) {
  const std::string bytes = editIniValues("", "Response", resultEntries(state)).bytes();
  const std::string beside = platform::directoryOf(resultPath);
  std::string why;
  // An exception from a write ends the attempts in that directory at once; only a taken name leads
  // to another attempt.
  for (const std::string& directory : {beside, platform::userTemporaryDirectory()}) {
    try {
      for (int attempt = 0; attempt < kUnsavedNameAttempts; ++attempt) {
        const std::string name = names();
        // Joined without doubling a slash: "/tmp" and "/tmp/" both give "/tmp/<name>", and "."
        // gives the bare name.
        const std::string path = directory == "." ? name : directory + (directory.ends_with('/') ? "" : "/") + name;
        if (platform::writeNewPrivateFile(path, bytes)) return path;
      }
      // Caught just below, so that running out of names also moves on to the next directory.
      throw std::runtime_error(directory + ": " + std::to_string(kUnsavedNameAttempts) + " names were taken");
    } catch (const std::exception& e) {
      why += (why.empty() ? "" : "; ") + std::string(e.what());
    }
  }
  throw std::runtime_error(why);
}

}  // namespace files
