#pragma once
// The subcommands that report to the service or withdraw a report, and
// the search that follows a lost answer: submit, annul and find.
#include <span>

#include "service/subcommand.h"

namespace service {

std::span<const Subcommand> reportingCommands();

}  // namespace service
