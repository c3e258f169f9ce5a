// The journal's file: the form it is opened in, its schema's version, and
// the window that settles an unknown entry as not taken (from a minute
// before the request to five minutes after it).
#include <gtest/gtest.h>

#include <string>

#include "journal/journal.h"
#include "scratch_dir.h"

namespace {

// The tests depend on these fields agreeing: priorOf is asked about the same item that lostRequest
// records, and recordNotFound is given its invoice number, INV-1.
const journal::JournalItem kItem{"a.xml", "12345678", "INV-1", "CREATE", "AB"};

// A request sent at `sentAt` milliseconds whose answer was lost.
long long lostRequest(journal::Journal& j, long long sentAt) {
  // The request is recorded before its outcome, because recordUnknown needs the request number
  // this step returns.
  const journal::Recording recording =
      journal::recordUnlessBlocked(j, {{sentAt, "then"}, "manageInvoice", "R1"}, {&kItem, 1}, journal::Again::No);
  journal::recordUnknown(j, recording.request);
  return recording.request;
}

TEST(Journal, OpensInWriteAheadModeWithItsSchemaVersion) {
  ScratchDir dir;
  journal::Journal j = journal::openJournal("a.journal");
  const journal::Statement mode = journal::prepare(j.db.get(), "PRAGMA journal_mode");
  ASSERT_TRUE(journal::step(mode.get()));
  EXPECT_EQ(journal::columnText(mode.get(), 0), "wal");
  const journal::Statement version = journal::prepare(j.db.get(), "PRAGMA user_version");
  ASSERT_TRUE(journal::step(version.get()));
  EXPECT_EQ(journal::columnNumber(version.get(), 0), journal::kSchemaVersion);
}

TEST(Journal, FileOfALaterSchemaIsRefusedUntouched) {
  ScratchDir dir;
  {
    // The inner block ends this connection before openJournal opens the same file.
    const journal::Database db = journal::openDatabase("a.journal", journal::Missing::Create);
    // Version 2 counts as later only while kSchemaVersion is below it; raising that constant means
    // raising this number and the one in the expected message.
    journal::execute(db.get(), "PRAGMA user_version = 2");
  }
  try {
    journal::openJournal("a.journal");
    FAIL() << "opened";
  } catch (const journal::JournalError& refusal) {
    EXPECT_NE(std::string(refusal.what()).find("schema version 2, made by a later invoice-service"), std::string::npos)
        << refusal.what();
  }
  const journal::Database db = journal::openDatabase("a.journal", journal::Missing::Leave);
  const journal::Statement mode = journal::prepare(db.get(), "PRAGMA journal_mode");
  ASSERT_TRUE(journal::step(mode.get()));
  // SQLite keeps write-ahead mode in the file itself, so a switch made before the version check
  // would still show here; "delete" is the mode a new file starts with.
  EXPECT_EQ(journal::columnText(mode.get(), 0), "delete") << "the later program's file was changed";
}

TEST(Journal, NotFoundSettlesOnlyWhereTheWindowCoversTheRequest) {
  constexpr long long kSent = 1'800'000'000'000;
  constexpr long long kMinute = 60'000;
  // Both edges count as covered: for a request at 1,800,000,000,000 the window must reach from
  // 1,799,999,940,000 or earlier to 1,800,000,300,000 or later. One second short at either end
  // leaves the entry unknown.
  const struct {
    const char* name;
    long long from, to;
    journal::Standing after;
  } kCases[] = {
      {"a minute before to five after", kSent - kMinute, kSent + 5 * kMinute, journal::Standing::Free},
      {"wider", kSent - 60 * kMinute, kSent + 60 * kMinute, journal::Standing::Free},
      {"starts less than a minute before", kSent - kMinute + 1000, kSent + 5 * kMinute, journal::Standing::Unknown},
      {"ends less than five minutes after", kSent - kMinute, kSent + 5 * kMinute - 1000, journal::Standing::Unknown},
      {"ends before it", kSent - 60 * kMinute, kSent - 1000, journal::Standing::Unknown},
  };
  for (const auto& c : kCases) {
    // Each case gets its own directory, so no entry of an earlier case is found; declared before
    // the journal, it also outlives the open file.
    ScratchDir dir;
    journal::Journal j = journal::openJournal("a.journal");
    lostRequest(j, kSent);
    journal::recordNotFound(j, "INV-1", c.from, c.to, "find");
    EXPECT_EQ(journal::priorOf(j, kItem).standing, c.after) << c.name;
  }
}

TEST(Journal, OtherSupplierOrOperationIsNotBlocked) {
  ScratchDir dir;
  journal::Journal j = journal::openJournal("a.journal");
  lostRequest(j, 1000);
  // Each copy differs from the recorded item in one field, so a Free standing can be put down to
  // that field alone.
  journal::JournalItem otherSupplier = kItem, modification = kItem;
  otherSupplier.supplierTaxNumber = "87654321";
  modification.operation = "MODIFY";
  EXPECT_EQ(journal::priorOf(j, kItem).standing, journal::Standing::Unknown);
  EXPECT_EQ(journal::priorOf(j, otherSupplier).standing, journal::Standing::Free);
  EXPECT_EQ(journal::priorOf(j, modification).standing, journal::Standing::Free);
}

}  // namespace
