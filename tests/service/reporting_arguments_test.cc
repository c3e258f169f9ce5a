// The command lines of submit and annul, read before anything is sent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "service/annul_command.h"
#include "service/submit_command.h"
#include "service/usage_error.h"

namespace {

using requests::InvoiceOperation;

TEST(SubmitArguments, AnOperationAppliesToTheFilesAfterIt) {
  // The example of the command's description: CREATE, CREATE, STORNO.
  const service::SubmitArguments a = service::submitArgumentsOf({"a.xml", "b.xml", "--operation", "storno", "c.xml"});
  EXPECT_EQ(a.files, (std::vector<std::string>{"a.xml", "b.xml", "c.xml"}));
  EXPECT_EQ(a.operations,
            (std::vector<InvoiceOperation>{InvoiceOperation::Create, InvoiceOperation::Create, InvoiceOperation::Storno}));
  EXPECT_EQ(a.waitSeconds, -1);
  EXPECT_FALSE(a.checkNumbers);

  const service::SubmitArguments b = service::submitArgumentsOf(
      {"--operation=modify", "m.xml", "--wait", "60", "--operation", "create", "c.xml", "--electronic-hash",
       "--check-numbers", "--", "--x.xml"});
  EXPECT_EQ(b.files, (std::vector<std::string>{"m.xml", "c.xml", "--x.xml"}));
  EXPECT_EQ(b.operations,
            (std::vector<InvoiceOperation>{InvoiceOperation::Modify, InvoiceOperation::Create, InvoiceOperation::Create}));
  EXPECT_EQ(b.waitSeconds, 60);
  EXPECT_TRUE(b.electronicHash);
  EXPECT_TRUE(b.checkNumbers);
}

TEST(SubmitArguments, RefusesWhatCannotBeSent) {
  const std::vector<std::vector<std::string>> refused = {
      {},
      {"--operation", "storno"},
      {"--operation", "annul", "a.xml"},
      {"a.xml", "--operation"},
      {"a.xml", "--wait", "-1"},
      {"a.xml", "--wait", "3601"},
      {"a.xml", "--wait", "1", "--wait", "2"},
      {"a.xml", "--force"},
      {"a.xml", "--electronic-hash=yes"},
      {"a.xml", "--check-numbers=yes"},
  };
  for (const auto& arguments : refused) {
    EXPECT_THROW(service::submitArgumentsOf(arguments), service::UsageError) << ::testing::PrintToString(arguments);
  }
}

TEST(AnnulArguments, RefusesWhatTheServiceWouldNotTake) {
  const std::vector<std::string> hundredAndOne = [] {
    std::vector<std::string> a{"--code", "ERRATIC_DATA", "--reason", "wrong"};
    for (int i = 0; i < 101; ++i) a.push_back("N-" + std::to_string(i));
    return a;
  }();
  const struct {
    std::vector<std::string> arguments;
    const char* said;  // a part of the refusal
  } cases[] = {
      {{"--code", "ERRATIC_DATA", "--reason", "wrong", "A-1 "}, "\"A-1 \" ends with a blank"},
      {{"--code", "ERRATIC_DATA", "--reason", "wrong", " A-1"}, "begins with a blank"},
      {{"--code", "ERRATIC_DATA", "--reason", "", "A-1"}, "the reason is empty"},
      {{"--code", "ERRATIC_DATA", "--reason", std::string(1025, 'r'), "A-1"}, "1025 characters"},
      {{"--code", "WRONG", "--reason", "wrong", "A-1"}, "--code WRONG is none of"},
      {{"--reason", "wrong", "A-1"}, "--code is missing"},
      {{"--code", "ERRATIC_DATA", "A-1"}, "--reason is missing"},
      {{"--code", "ERRATIC_DATA", "--reason", "wrong"}, "no invoice number"},
      {hundredAndOne, "101 numbers, more than the 100"},
  };
  for (const auto& c : cases) {
    try {
      service::annulArgumentsOf(c.arguments);
      ADD_FAILURE() << "taken: " << c.said;
    } catch (const service::UsageError& refusal) {
      EXPECT_NE(std::string(refusal.what()).find(c.said), std::string::npos) << refusal.what();
    }
  }
  const service::AnnulArguments taken = service::annulArgumentsOf(
      {"A-1", "--code=ERRATIC_INVOICE_NUMBER", "--reason", "wrong number", "B 2", "--wait", "30"});
  EXPECT_EQ(taken.numbers, (std::vector<std::string>{"A-1", "B 2"}));
  EXPECT_EQ(taken.code, "ERRATIC_INVOICE_NUMBER");
  EXPECT_EQ(taken.waitSeconds, 30);
}

}  // namespace
