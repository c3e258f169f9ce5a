#pragma once
// invoice-service journal: the audit trail of what submit and annul sent
// and how each index ended, and the user's word that an entry whose
// outcome is unknown was not taken (journal settle NUMBER --not-taken).
#include "service/subcommand.h"

namespace service {

void runJournal(Session& session, const ParsedArguments& arguments);

}  // namespace service
