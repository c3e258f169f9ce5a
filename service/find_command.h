#pragma once
// invoice-service find: which transactions carried given invoice numbers,
// after a submission's answer was lost. The transactions of a window are
// listed (every page), and the original request of each that a program
// sent with invoices is asked for and opened.
#include "service/subcommand.h"

namespace service {

void runFind(Session& session, const ParsedArguments& arguments);

}  // namespace service
