#include "state/run_state.h"

#include <utility>

void setTransactionId(RunState& state, std::string transactionId) {
  state.transactionId = std::move(transactionId);
}
