#include "files/result_file.h"

#include <stdexcept>

#include "codec/base64.h"
#include "files/atomic_file.h"
#include "files/directory_lock.h"
#include "files/ini_writer.h"
#include "files/local_file.h"
#include "state/run_refusal.h"

namespace files {

void writeResults(const RunState& state, const std::string& path, std::chrono::milliseconds lockPatience) {
  const IniValues values = {
      {"TokenExchange", codec::encodeBase64(state.tokenExchangeResponse)},
      {"ToManageInvoice", codec::encodeBase64(state.manageInvoiceResponse)},
      {"ToQueryInvoiceStatus", codec::encodeBase64(state.queryStatusResponse)},
      {"TRANSACTIONID", state.transactionId},
      {"TOKENEXCHANGEKEY", state.exchangeToken},
  };
  const std::string target = resolveForWriting(path);
  try {
    // Read, change and replace under the lock: an overlapping run's write
    // comes wholly before or wholly after this one.
    const DirectoryLock lock(directoryOf(target), lockPatience);
    removeStaleTemporaries(target);
    const std::string current = readLocalFile(target, kMaxResultFileBytes).value_or(std::string());
    replaceFileSafely(target, setIniValues(current, "Response", values));
  } catch (const RunRefusal&) {
    throw;
  } catch (const std::exception&) {
    throw std::runtime_error("Unable to write to " + path);
  }
}

}  // namespace files
