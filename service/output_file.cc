/*
 * Checks and writes the files that hold results. The check and the write resolve the path and look
 * up the existing file in the same way, each afresh, since the file may change while a request is
 * under way. What fails reaches the caller of writeOutputFile as a RunRefusal.
 */
#include "service/output_file.h"

#include <optional>
#include <stdexcept>

#include "platform/atomic_file.h"
#include "platform/local_file.h"
#include "state/run_refusal.h"

namespace service {
namespace {

std::optional<platform::FileStatus> existingStatus(const std::string& resolved) {
  // The path is already resolved, so a link found at its end now is not followed.
  std::optional<platform::LocalFile> existing =
      platform::openLocalFile(resolved, platform::kMaxResultFileBytes, platform::FinalLink::Refuse);
  if (!existing) return std::nullopt;
  return existing->status();
}

}  // namespace

void checkOutputWritable(const std::string& path) {
  const std::string resolved = platform::resolveForWriting(path);
  const std::optional<platform::FileStatus> status = existingStatus(resolved);
  if (!platform::resultFileWritable(resolved, status ? &*status : nullptr)) {
    throw RunRefusal(path + " cannot be written (check the folder and its permissions); nothing was sent");
  }
}

void makeOutputDirectory(const std::string& directory) {
  if (!platform::makeDirectory(directory)) {
    throw RunRefusal(directory + " is not a folder and cannot be made one (its parent folder must exist and be "
                                 "writable); nothing was sent");
  }
}

void writeOutputFile(const std::string& path, std::string_view bytes) {
  try {
    const std::string resolved = platform::resolveForWriting(path);
    const std::optional<platform::FileStatus> status = existingStatus(resolved);
    platform::replaceFileSafely(resolved, bytes, status ? &*status : nullptr);
  } catch (const RunRefusal&) {
    // Passed on as it is, so that its text is not wrapped in a second "cannot be written".
    throw;
  } catch (const std::exception& failure) {
    throw RunRefusal(path + " cannot be written: " + failure.what());
  }
}

std::string pathIn(const std::string& directory, const std::string& name) {
  // An empty directory gives the bare name, not "/name", which would point at the root.
  if (directory.empty()) return name;
  const char last = directory.back();
  return last == '/' || last == '\\' ? directory + name : directory + "/" + name;
}

}  // namespace service
