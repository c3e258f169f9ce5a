#include "files/result_file.h"

#include <optional>
#include <stdexcept>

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

namespace {

// The opened file, from its first byte each time.
IniSource sourceOf(LocalFile& file) {
  return [&file] {
    file.rewind();
    return IniReader([&file](char* buffer, std::size_t capacity) { return file.read(buffer, capacity); });
  };
}

}  // namespace

std::vector<IniEntry> resultEntries(const RunState& state) {
  return {
      {"TokenExchange", state.tokenExchangeResponse, ValueForm::Base64},
      {"ToManageInvoice", state.manageInvoiceResponse, ValueForm::Base64},
      {"ToQueryInvoiceStatus", state.queryStatusResponse, ValueForm::Base64},
      {"TRANSACTIONID", state.transactionId},
      {"TOKENEXCHANGEKEY", state.exchangeToken},
  };
}

void writeResults(const RunState& state, const ResultFile& file) {
  try {
    platform::removeStaleTemporaries(file.target);
    // Opened without following a link: one swapped in since the target was
    // resolved could otherwise hand another file's content to this one.
    std::optional<LocalFile> existing = openLocalFile(file.target, kMaxResultFileBytes, FinalLink::Refuse);
    // The earlier file is read twice in pieces, to plan and to write, and
    // the answers' Base64 is made while the file is written: neither file
    // is held, and an answer is held once, however large.
    const IniEdit edit = editIniFile(existing ? sourceOf(*existing) : iniSourceOf({}), "Response", resultEntries(state));
    const platform::FileContent content{edit.size(), [&](const codec::ByteSink& sink) { edit.writeTo(sink); },
                                        platform::ContentOrigin::TheFileItReplaces};
    platform::replaceFileSafely(file.target, content, existing ? &existing->status() : nullptr);
  } catch (const std::exception& e) {
    throw RunRefusal("Unable to write to " + file.path + ": " + e.what());
  }
}

void writeResults(const RunState& state, const std::string& path, std::chrono::milliseconds lockPatience) {
  writeResults(state, openResultFile(path, lockPatience));
}

}  // namespace files
