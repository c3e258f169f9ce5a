#pragma once
// The values through which every step of a run meets: the configured
// credentials and software identity, the request being built, and the
// answers that the result file records. One instance, owned by main and
// passed by reference. Texts are UTF-8.
#include <optional>
#include <string>
#include <string_view>

// The service's XML interfaces this program speaks; 1.1 unless config.ini
// names 3.0, the one the live service takes.
enum class ServiceInterface { V1_1, V3_0 };

// The interface a config.ini value names: empty means 1.1; nothing for a
// value that names none.
std::optional<ServiceInterface> serviceInterfaceNamed(std::string_view name);

struct RunState {
  // Configuration ("HEAD" and "SOFTWERE" of config.ini).
  std::string signingKey;
  std::string exchangeKey;
  // The request being built.
  std::string requestId;
  // Outputs of the token exchange and inputs of the submission.
  std::string exchangeToken;
  std::string timestamp;
  // Interface versions, constant.
  std::string requestVersion = "1.1";
  std::string headerVersion = "1.0";
  // The technical user.
  std::string login;
  std::string passwordHash;
  std::string taxNumber = "12345678";
  // A legal successor's technical user acting for its predecessor: the
  // predecessor's tax number (8 digits), or empty.
  std::string predecessorTaxNumber;
  std::string requestSignature;
  // The software identity; build-time defaults that the schema accepts.
  std::string softwareId = "HU12345678-0000001";
  std::string softwareName = "invoice-report";
  std::string softwareOperation = "LOCAL_SOFTWARE";
  std::string softwareMainVersion = "1.0";
  std::string softwareDevName = "invoice-report developers";
  std::string softwareDevContact = "invoice-report@example.com";
  std::string softwareDevCountryCode = "HU";
  std::string softwareDevTaxNumber = "12345678";
  // Outputs of the operations.
  std::string transactionId;
  std::string tokenExchangeResponse;
  std::string manageInvoiceResponse;
  std::string queryStatusResponse;
  // Raw body bytes of the most recent transfer.
  std::string responseHolder;
  // Where the service lives ("SERVICE" of config.ini).
  std::string serviceUrl = "https://api-test.onlineszamla.nav.gov.hu";
  std::string caFile;
  ServiceInterface serviceInterface = ServiceInterface::V1_1;
  // What a full run of interface 3.0 does with the service's validation
  // rules before the token exchange ("SERVICE" "VALIDATE"): an ERROR ends
  // the run (Refuse, 3.0's default), the findings are told and the run
  // goes on (Warn), or the rules are not run (Off, always so for 1.1).
  enum class InvoiceCheck { Refuse, Warn, Off };
  InvoiceCheck invoiceCheck = InvoiceCheck::Off;
  // How long a full run may keep asking for the status until every invoice
  // is processed ("SERVICE" "STATUSWAIT", seconds); 0 asks once.
  long statusWaitSeconds = 0;
  // The journal of what was reported ("SERVICE" "JOURNAL"), as written
  // there; empty when not set.
  std::string journalPath;
  // Why the run cannot usefully go on (an exchange token that does not
  // decrypt): the results so far are written, then the run stops with it.
  std::string stopReason;
};

void setTransactionId(RunState& state, std::string transactionId);
