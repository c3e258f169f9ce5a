#pragma once
// Every subcommand of invoice-service, group after group.
#include <vector>

#include "service/subcommand.h"

namespace app {

const std::vector<service::Subcommand>& serviceSubcommands();

}  // namespace app
