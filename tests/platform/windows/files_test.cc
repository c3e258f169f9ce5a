// The Windows side of the platform layer: attributes instead of mode bits,
// Windows' byte-range locks, whole-file replacement, Unicode file names,
// the wildcards that a Windows program expands itself.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>

#include "files/result_file.h"
#include "platform/file_arguments.h"
#include "platform/local_file.h"
#include "platform/result_lock.h"
#include "scratch_dir.h"
#include "state/run_refusal.h"

namespace fs = std::filesystem;

namespace {

RunState answered(const char* transactionId) {
  RunState state;
  state.transactionId = transactionId;
  return state;
}

TEST(WindowsFiles, ReadOnlyAttributeIsRefusedBeforeTheRun) {
  ScratchDir dir;
  writeFile("Output.ini", "[Response]\r\nTRANSACTIONID=old\r\n");
  ASSERT_TRUE(SetFileAttributesW(L"Output.ini", FILE_ATTRIBUTE_READONLY));
  EXPECT_THROW(files::openResultFile("Output.ini", std::chrono::milliseconds(0)), RunRefusal);
  EXPECT_EQ(readFile("Output.ini"), "[Response]\r\nTRANSACTIONID=old\r\n");
  SetFileAttributesW(L"Output.ini", FILE_ATTRIBUTE_NORMAL);
}

TEST(WindowsFiles, ResultsReplaceTheFileWholeAndLeaveNoTemporary) {
  ScratchDir dir;
  writeFile("Output.ini", "[Mine]\r\nx=1\r\n");
  files::writeResults(answered("T1"), "Output.ini", std::chrono::milliseconds(0));
  files::writeResults(answered("T2"), "Output.ini", std::chrono::milliseconds(0));
  EXPECT_EQ(readFile("Output.ini"),
            "[Mine]\r\nx=1\r\n[Response]\r\nTokenExchange=\r\nToManageInvoice=\r\nToQueryInvoiceStatus=\r\n"
            "TRANSACTIONID=T2\r\nTOKENEXCHANGEKEY=\r\n");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(".")) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".Output.ini.invoice-report.lock", "Output.ini"}));
}

TEST(WindowsFiles, LockIsWaitedForThenRefused) {
  ScratchDir dir;
  const platform::ResultLock held("Output.ini", std::chrono::milliseconds(0));
  const auto started = std::chrono::steady_clock::now();
  EXPECT_THROW(platform::ResultLock("Output.ini", std::chrono::milliseconds(300)), RunRefusal);
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(300));
}

TEST(WindowsFiles, LockOfAnotherUserIsRefusedAtOnce) {
  ScratchDir dir;
  const platform::ResultLock held("Output.ini", std::chrono::milliseconds(0));
  // The holder's identity as another user's run would have written it.
  const HANDLE file = CreateFileW(L".Output.ini.invoice-report.lock", GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  const char identity[] = "4321 S-1-5-21-1-2-3-1001\n";
  DWORD wrote = 0;
  WriteFile(file, identity, sizeof identity - 1, &wrote, nullptr);
  SetEndOfFile(file);
  CloseHandle(file);
  try {
    platform::ResultLock second("Output.ini", std::chrono::milliseconds(60000));
    FAIL() << "not refused";
  } catch (const RunRefusal& refused) {
    EXPECT_NE(std::string(refused.what()).find("a run of another user (S-1-5-21-1-2-3-1001)"), std::string::npos)
        << refused.what();
  }
}

// A lock file with a second name could make the run write its identity
// into another file: refused, and the other file left as it was.
TEST(WindowsFiles, HardLinkedLockIsRefused) {
  ScratchDir dir;
  writeFile("victim.txt", "someone's file\r\n");
  ASSERT_TRUE(CreateHardLinkW(L".Output.ini.invoice-report.lock", L"victim.txt", nullptr));
  try {
    platform::ResultLock lock("Output.ini", std::chrono::milliseconds(0));
    FAIL() << "not refused";
  } catch (const RunRefusal& refused) {
    EXPECT_NE(std::string(refused.what()).find("has 2 links"), std::string::npos) << refused.what();
  }
  EXPECT_EQ(readFile("victim.txt"), "someone's file\r\n");
}

TEST(WindowsFiles, WhatIsNoRegularFileIsRefused) {
  ScratchDir dir;
  fs::create_directory("directory");
  for (const char* path : {"directory", "NUL"}) {
    EXPECT_THROW(platform::readLocalFile(path), RunRefusal) << path;
  }
  EXPECT_EQ(platform::readLocalFile("absent.xml"), std::nullopt);
}

TEST(WindowsFiles, UnicodeFileNames) {
  ScratchDir dir;
  const std::string folder = "Sz\xC3\xA1ml\xC3\xA1k";  // Számlák
  fs::create_directory(fs::u8path(folder));
  std::ofstream(fs::u8path(folder + "/1.xml"), std::ios::binary) << "<a/>";
  EXPECT_EQ(platform::readLocalFile(folder + "/1.xml"), "<a/>");
  files::writeResults(answered("T3"), folder + "/Output.ini", std::chrono::milliseconds(0));
  EXPECT_TRUE(fs::exists(fs::u8path(folder + "/Output.ini")));
}

TEST(WindowsFiles, WildcardsNameTheLongNamesThatMatchInByteOrder) {
  ScratchDir dir;
  using Names = std::vector<std::string>;
  // "invoice.xml~" has a short name such as INVOIC~1.XML, which the
  // system's own search matches against "*.xml" too.
  fs::create_directory("sub");
  fs::create_directory("d.xml");
  for (const char* name : {"b.xml", "A.XML", "invoice.xml~", "readme", "sub/x.xml", "sub/y.txt"}) writeFile(name, "<a/>");
  EXPECT_EQ(platform::expandWildcards("*.xml"), (Names{"A.XML", "b.xml", "d.xml"}));
  EXPECT_EQ(platform::expandWildcards("sub/?.*"), (Names{"sub/x.xml", "sub/y.txt"}));
  EXPECT_EQ(platform::expandWildcards(".\\READ*.*"), (Names{".\\readme"}));  // "*.*" takes a name without a dot
  EXPECT_EQ(platform::expandWildcards("none-*.xml"), Names{});
  EXPECT_EQ(platform::expandWildcards("plain.xml"), Names{"plain.xml"});  // no wildcard: as given, there or not

  // A directory: its *.xml files of either case, not its directories.
  EXPECT_EQ(platform::filesOfDirectory(".", ".xml"), (Names{".\\A.XML", ".\\b.xml"}));
  EXPECT_EQ(platform::filesOfDirectory("sub/", ".xml"), Names{"sub/x.xml"});
  EXPECT_EQ(platform::filesOfDirectory("b.xml", ".xml"), std::nullopt);
  EXPECT_EQ(platform::filesOfDirectory("absent", ".xml"), std::nullopt);
}

}  // namespace
