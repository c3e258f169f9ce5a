/*
 * Stores the transaction id in the run state and maps a configured version text to its interface.
 */
#include "state/run_state.h"

#include <utility>

void setTransactionId(RunState& state, std::string transactionId) {
  state.transactionId = std::move(transactionId);
}

std::optional<ServiceInterface> serviceInterfaceNamed(std::string_view name) {
  if (name.empty() || name == "1.1") return ServiceInterface::V1_1;
  // The match is exact: "3" names no interface.
  if (name == "3.0") return ServiceInterface::V3_0;
  return std::nullopt;
}
