// The answer readers of the three programs over any bytes: invoice-report's
// fields and statuses, the status and transaction list answers of the
// batch and search steps, and invoice-service's reading of an answer under
// an OK and an error status. None may crash, leak or read out of bounds;
// refusing is fine.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string_view>

#include "requests/lost_transaction_search.h"
#include "requests/processing_results.h"
#include "requests/service_interface.h"
#include "requests/xml_document.h"
#include "service/operations.h"
#include "service/service_answer.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  requests::initXmlLibrary();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const ServiceInterface version : {ServiceInterface::V1_1, ServiceInterface::V3_0}) {
    requests::answerField(version, text, requests::AnswerField::TransactionId);
    requests::answerField(version, text, requests::AnswerField::EncodedExchangeToken);
    requests::invoiceStatusesOf(version, text);
  }
  requests::transactionStatusOf(text);
  requests::transactionListPageOf(text);
  for (const std::string_view operation : {"queryTaxpayer", "manageInvoice", "queryTransactionList"}) {
    for (const long status : {200L, 500L}) {
      try {
        service::readAnswer(text, status, service::operationNamed(operation));
      } catch (const std::exception&) {
        // A refusal, in one line: what a reader may do.
      }
    }
  }
  return 0;
}
