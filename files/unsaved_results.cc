#include "files/unsaved_results.h"

#include <stdexcept>

#include "files/ini_writer.h"
#include "files/result_file.h"
#include "platform/clock.h"
#include "platform/local_file.h"
#include "platform/private_file.h"

namespace files {

std::string unsavedResultsName(const std::string& resultPath, std::time_t utcNow, unsigned long processId) {
  const std::tm utc = platform::utcCalendarOf(utcNow);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
  return platform::fileNameOf(resultPath) + ".unsaved-" + stamp + "-" + std::to_string(processId);
}

std::string saveUnsavedResults(const RunState& state, const std::string& resultPath) {
  const std::string name = unsavedResultsName(resultPath, std::time(nullptr), platform::processId());
  const std::string bytes = editIniValues("", "Response", resultEntries(state)).bytes();
  const std::string beside = platform::directoryOf(resultPath);
  std::string why;
  for (const std::string& directory : {beside, platform::userTemporaryDirectory()}) {
    const std::string path = directory == "." ? name : directory + (directory.ends_with('/') ? "" : "/") + name;
    try {
      platform::writeNewPrivateFile(path, bytes);
      return path;
    } catch (const std::exception& e) {
      why += (why.empty() ? "" : "; ") + std::string(e.what());
    }
  }
  throw std::runtime_error(why);
}

}  // namespace files
