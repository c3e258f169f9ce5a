#pragma once
// The subcommands that ask the service without changing anything:
// taxpayer, status, transactions, digest, invoice, check and chain.
#include <span>

#include "service/subcommand.h"

namespace service {

std::span<const Subcommand> queryCommands();

}  // namespace service
