#pragma once
// The status of a transaction, with the original invoices when asked: the
// status subcommand's query, shared with the submissions that follow up
// on their own transactions.
#include <string>

#include "service/service_answer.h"
#include "service/session.h"

namespace service {

enum class Originals { Omit, Return };

// Asks queryTransactionStatus for the transaction once.
ServiceAnswer queryTransactionStatus(Session& session, const std::string& transactionId, Originals originals);

// Writes each processing result's original invoice of an OK status answer
// into the directory as INDEX.xml, decoded and, where its
// compressedContentIndicator says so, uncompressed. Returns how many.
int writeOriginals(const ServiceAnswer& answer, const std::string& directory);

}  // namespace service
