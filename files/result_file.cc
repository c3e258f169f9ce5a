#include "files/result_file.h"

#include <optional>
#include <stdexcept>

#include "codec/base64.h"
#include "platform/atomic_file.h"
#include "files/ini_writer.h"
#include "platform/local_file.h"
#include "state/run_refusal.h"

namespace files {

using platform::FinalLink;
using platform::kMaxResultFileBytes;
using platform::LocalFile;
using platform::openLocalFile;

ResultFile openResultFile(const std::string& path, std::chrono::milliseconds lockPatience) {
  std::string target = platform::resolveForWriting(path);
  platform::ResultLock lock(target, lockPatience);
  const std::optional<LocalFile> existing = openLocalFile(target, kMaxResultFileBytes, FinalLink::Refuse);
  if (!platform::resultFileWritable(target, existing ? &existing->status() : nullptr)) {
    throw RunRefusal(path + ": the results cannot be written here (read-only); nothing was sent");
  }
  return {path, std::move(target), std::move(lock)};
}

IniValues resultValues(const RunState& state) {
  return {
      {"TokenExchange", codec::encodeBase64(state.tokenExchangeResponse)},
      {"ToManageInvoice", codec::encodeBase64(state.manageInvoiceResponse)},
      {"ToQueryInvoiceStatus", codec::encodeBase64(state.queryStatusResponse)},
      {"TRANSACTIONID", state.transactionId},
      {"TOKENEXCHANGEKEY", state.exchangeToken},
  };
}

void writeResults(const RunState& state, const ResultFile& file) {
  const IniValues values = resultValues(state);
  try {
    platform::removeStaleTemporaries(file.target);
    // Opened without following a link: one swapped in since the target was
    // resolved could otherwise hand another file's content to this one.
    std::optional<LocalFile> existing = openLocalFile(file.target, kMaxResultFileBytes, FinalLink::Refuse);
    const std::string current = existing ? platform::readWhole(*existing) : std::string();
    platform::replaceFileSafely(file.target, setIniValues(current, "Response", values), existing ? &existing->status() : nullptr);
  } catch (const std::exception& e) {
    throw RunRefusal("Unable to write to " + file.path + ": " + e.what());
  }
}

void writeResults(const RunState& state, const std::string& path, std::chrono::milliseconds lockPatience) {
  writeResults(state, openResultFile(path, lockPatience));
}

}  // namespace files
