#include "files/result_file.h"

#include <stdexcept>
#include <utility>

#include "codec/base64.h"
#include "files/atomic_file.h"
#include "files/ini_writer.h"

namespace files {
namespace {

void writeKey(const std::string& path, const char* key, const std::string& value) {
  try {
    const std::string current = readFileIfPresent(path).value_or(std::string());
    replaceFileAtomically(path, setIniValue(current, "Response", key, value));
  } catch (const std::exception&) {
    throw std::runtime_error("Unable to write to " + path);
  }
}

}  // namespace

void writeResults(const RunState& state, const std::string& path) {
  const std::pair<const char*, std::string> keys[] = {
      {"TokenExchange", codec::encodeBase64(state.tokenExchangeResponse)},
      {"ToManageInvoice", codec::encodeBase64(state.manageInvoiceResponse)},
      {"ToQueryInvoiceStatus", codec::encodeBase64(state.queryStatusResponse)},
      {"TRANSACTIONID", state.transactionId},
      {"TOKENEXCHANGEKEY", state.exchangeToken},
  };
  for (const auto& [key, value] : keys) writeKey(path, key, value);
}

}  // namespace files
