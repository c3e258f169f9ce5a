// The program as its users run it: in a working directory of its own.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include "files/ini_reader.h"
#include "scratch_dir.h"

namespace {

// exitCode stays -1 for a program that a signal ended, a value no normal exit can give.
struct Outcome {
  int exitCode = -1;
  std::string out, err;
};

// Starts the binary in the current directory and waits for it. Output goes through files instead
// of pipes, so a long output cannot block the child while the parent waits.
Outcome runProgram(const std::vector<std::string>& arguments) {
  const pid_t pid = fork();
  if (pid == 0) {
    const int in = open("/dev/null", O_RDONLY);
    const int out = open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(in, 0), dup2(out, 1), dup2(err, 2);
    // execv takes pointers to non-const char, hence the casts. The strings belong to the caller's
    // vector, which fork copied into the child.
    std::vector<char*> argv{const_cast<char*>(INVOICE_REPORT_BINARY)};
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // Reached only when execv fails. _exit ends the child without running the test program's exit
    // handlers a second time.
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  Outcome outcome{WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile("stdout.txt"), readFile("stderr.txt")};
  unlink("stdout.txt"), unlink("stderr.txt");
  return outcome;
}

class Binary : public ::testing::Test {
 protected:
  // dir is a member, so it is constructed before this body runs and the files go into it.
  Binary() {
    dir.installTemplates();
    // Port 1 on loopback refuses every connection.
    writeFile("config.ini", "[HEAD]\nLOGIN=testuser01\n[SERVICE]\nURL=https://127.0.0.1:1\n");
  }
  ScratchDir dir;
};

// The results of an earlier run must survive a run that stops before sending.
TEST_F(Binary, MissingTemplateEndsAbnormallyAndLeavesOutputAlone) {
  std::filesystem::remove("templates/TokenExchangeTemplate.xml");
  writeFile("Output.ini", "[Response]\nTRANSACTIONID=earlier\n");
  const Outcome outcome = runProgram({});
  EXPECT_EQ(outcome.exitCode, 3);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err,
            "invoice-report: templates/TokenExchangeTemplate.xml: no such file\n\r\nAbnormal program termination\r\n");
  EXPECT_EQ(readFile("Output.ini"), "[Response]\nTRANSACTIONID=earlier\n");
}

TEST_F(Binary, ServiceAddressWithControlCharacterStopsTheRun) {
  writeFile("config.ini", "[SERVICE]\nURL=https://127.0.0.1:1/\x01x\n");
  writeFile("Output.ini", "[Response]\nTRANSACTIONID=earlier\n");
  const Outcome outcome = runProgram({});
  EXPECT_EQ(outcome.exitCode, 3);
  EXPECT_EQ(outcome.err,
            "invoice-report: config.ini: [SERVICE] URL holds a control character; nothing was sent\n"
            "\r\nAbnormal program termination\r\n");
  EXPECT_EQ(readFile("Output.ini"), "[Response]\nTRANSACTIONID=earlier\n");
}

TEST_F(Binary, UnreachableServiceStillWritesTheResults) {
  // Exactly one argument is taken as the transaction ID, even an empty one. None or two give a
  // full run, whose refused connection is told on standard error.
  struct Case { std::vector<std::string> arguments; std::string transactionId; bool traced; } cases[] = {
      {{}, "", true},
      {{"ABC"}, "ABC", false},
      {{""}, "", false},
      {{"A", "B"}, "", true},
  };
  for (const auto& c : cases) {
    // Without this, a result left by the case before could satisfy the checks.
    std::filesystem::remove("Output.ini");
    const Outcome outcome = runProgram(c.arguments);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err.find("Connection refused") != std::string::npos, c.traced) << outcome.err;
    const std::string results = readFile("Output.ini");
    for (const char* key : {"TokenExchange", "ToManageInvoice", "ToQueryInvoiceStatus", "TOKENEXCHANGEKEY"}) {
      EXPECT_EQ(files::findIniValue(results, "Response", key), "") << key;
    }
    EXPECT_EQ(files::findIniValue(results, "Response", "TRANSACTIONID"), c.transactionId);
  }
}

}  // namespace
