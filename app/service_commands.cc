#include "app/service_commands.h"

#include "service/query_commands.h"
#include "service/reporting_commands.h"
#include "service/validate_command.h"

namespace app {

const std::vector<service::Subcommand>& serviceSubcommands() {
  static const std::vector<service::Subcommand> all = [] {
    std::vector<service::Subcommand> joined;
    // One line per group of subcommands, in the order --help lists them.
    for (const auto group : {service::reportingCommands(), service::validationCommands(), service::queryCommands()}) joined.insert(joined.end(), group.begin(), group.end());
    return joined;
  }();
  return all;
}

}  // namespace app
