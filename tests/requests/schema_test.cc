// The requests we send and the sample invoice must validate against the
// service's published schema, read from beside the project.
#include <gtest/gtest.h>
#include <filesystem>

#include "fake_service.h"
#include "requests/manage_invoice.h"
#include "requests/query_invoice_status.h"
#include "requests/request_template.h"
#include "requests/service_interface.h"
#include "requests/token_exchange.h"
#include "schema_errors.h"
#include "scratch_dir.h"

namespace {

const std::filesystem::path kSchemaDir = SCHEMA_DIR;
const std::filesystem::path kSchemaDir30 = SCHEMA_DIR_30;

// Each interface: its schema, its shipped templates.
struct InterfaceSchema {
  // Also the last part of each test's name, through the generator at the end, so it has to be
  // unique and made of letters, digits or underscores.
  const char* name;
  ServiceInterface serviceInterface;
  std::filesystem::path directory;
  const char* apiSchema;
  const char* dataSchema;
  const char* templates;
  // Has to be in the namespace of its own interface; the two differ only in the 1.0 and 3.0 of the
  // address.
  const char* submissionAnswer;
};

// Test names and failure messages name the interface.
void PrintTo(const InterfaceSchema& schema, std::ostream* out) { *out << schema.name; }

const InterfaceSchema kInterfaces[] = {
    {"Interface11", ServiceInterface::V1_1, kSchemaDir, "invoiceApi.xsd", "invoiceData.xsd", "templates",
     "<ManageInvoiceResponse xmlns=\"http://schemas.nav.gov.hu/OSA/1.0/api\"><transactionId>TX0000000001</transactionId>"
     "</ManageInvoiceResponse>"},
    {"Interface30", ServiceInterface::V3_0, kSchemaDir30, "api.xsd", "data.xsd", "templates-3.0",
     "<ManageInvoiceResponse xmlns=\"http://schemas.nav.gov.hu/OSA/3.0/api\"><transactionId>TX0000000001</transactionId>"
     "</ManageInvoiceResponse>"},
};

class Schema : public ::testing::TestWithParam<InterfaceSchema> {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, so a machine without the schema reports
    // skipped tests, not failed ones.
    if (!std::filesystem::exists(GetParam().directory / GetParam().apiSchema)) {
      GTEST_SKIP() << "the service schema is not at " << GetParam().directory << "; schema checks skipped";
    }
    dir.installTemplates(GetParam().templates);
  }
  // Built before SetUp runs, so the templates land in a fresh working directory for each test.
  ScratchDir dir;
};

TEST_P(Schema, SampleInvoiceIsValidInvoiceData) {
  EXPECT_EQ(schemaErrors(GetParam().directory / GetParam().dataSchema, requests::loadXmlText(requests::kInvoicePath)), "");
}

TEST_P(Schema, FilledRequestsAreValid) {
  RunState state = configuredState();
  state.serviceInterface = GetParam().serviceInterface;
  // Comes after the interface is chosen, since the state is all it is given to go by.
  requests::applyInterface(state);
  // The first canned answer is empty, so no token can come out of it; one is put into the state
  // beforehand.
  state.exchangeToken = "exchange-token-1";
  FakeService service;
  // One answer for each request, in the order of the calls below; only the submission gets one
  // with content.
  service.answers = {"", GetParam().submissionAnswer, ""};
  std::ostringstream console;
  requests::TokenExchange(state, service.poster(), console);
  requests::ManageInvoice(state, service.poster(), requests::kInvoicePath);
  requests::QueryInvoiceStatus(state, service.poster());
  // Without this count, a request that was never sent would go unnoticed, as the loop checks only
  // what is there.
  ASSERT_EQ(service.sent.size(), 3u);
  for (const auto& sent : service.sent) {
    EXPECT_EQ(schemaErrors(GetParam().directory / GetParam().apiSchema, sent.request), "") << sent.request;
  }
}

INSTANTIATE_TEST_SUITE_P(Interfaces, Schema, ::testing::ValuesIn(kInterfaces),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
