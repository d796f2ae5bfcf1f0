/*
 * Provokes real and simulated faults and checks what the crash reporter writes to its log, which
 * box it shows and whether execution goes on. The fixture points the log at a file in the
 * temporary folder and installs a seam that records box texts and returns a preset answer. Log
 * path, box suppression and installed seam are state outside the fixture object, so they are set
 * before a test and the seam and suppression are put back afterwards. Faults reach the reporter in
 * three ways: through a running thread, through runGuarded, and by calling the filters with a
 * hand-made exception record.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/base/CrashReporter.h"
#include "framework/base/ModalSeam.h"
#include "framework/base/Thread.h"

namespace crash_reporter_tests {

// Stands in for the message box: it copies the text, so a test can read it after the caller's
// buffer is gone, and returns at once instead of waiting for a user.
class AnsweringSeam : public FModalSeam {
 public:
  int alert(const char* text, const char*, uint32_t) override {
    texts.push_back(text);
    return answer;
  }
  std::vector<std::string> texts;
  int answer = kOk;
};

// Both the pointer and its target are volatile, so the compiler can neither assume the null value
// nor drop the write. The access violation therefore happens at run time.
void fault() {
  volatile int* volatile nowhere = nullptr;
  *nowhere = 1;
}

// Binary mode keeps the "\r\n" pairs that the tests search for. A file that can't be opened gives
// an empty string.
std::string readFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

class CrashReporterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char folder[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    logPath = std::string(folder) + "fw_crash_test.LOG";
    // A log left by an interrupted run would upset the tests that expect no file or compare sizes.
    DeleteFileA(logPath.c_str());
    setCrashLogPath(logPath.c_str());
    setCrashReportInfo("Tester", "1.2", "34");
    setCrashBoxesSuppressed(false);
    FModalSeam::install(&seam);
  }
  void TearDown() override {
    // The seam is a member of the fixture, so it must be uninstalled before the fixture is
    // destroyed.
    FModalSeam::install(nullptr);
    // The cancel test leaves suppression switched on, which would silence the boxes expected by
    // later tests.
    setCrashBoxesSuppressed(false);
    DeleteFileA(logPath.c_str());
  }
  std::string logPath;
  AnsweringSeam seam;
};

TEST(CrashLogPath, ExtensionRule) {
  const struct {
    const char* program;
    const char* log;
  } cases[] = {
      {"C:\\P\\Sondrel.exe", "C:\\P\\Sondrel.LOG"},
      {"C:\\P\\a.html", "C:\\P\\a.LOG"},
      {"C:\\P\\prog", "C:\\P\\prog.LOG"},         // never the program itself
      {"C:\\P\\prog.ab", "C:\\P\\prog.ab.LOG"},
      {"C:\\my.dir\\prog", "C:\\my.dir\\prog.LOG"},  // a dot in a folder name
  };
  for (const auto& c : cases) {
    char out[MAX_PATH];
    makeCrashLogPath(c.program, out, sizeof out);
    EXPECT_STREQ(out, c.log) << c.program;
  }
}

// Faults on its first run and returns 42 on the second, so the exit code tells a restarted run
// from one that was merely ended.
class FaultingThread : public FThread {
 public:
  uint32_t run() override {
    if (++runs == 1) fault();
    return 42;
  }
  std::atomic<int> runs{0};
};

TEST_F(CrashReporterTest, FaultInAThreadIsReportedAndRunStartsAgain) {
  installCrashReporter();
  // Set after installing, so that the file read below is the one in force whatever path the
  // installation chose.
  setCrashLogPath(logPath.c_str());
  FaultingThread thread;
  thread.start("faulty");
  // No bound of its own: under the heap checks a report takes 20 s of processor time and far
  // longer on a busy machine, and a thread ended inside one keeps the report lock. A run that
  // never ends is stopped, with its stacks, by the test runner.
  ASSERT_TRUE(thread.waitForEnd(INFINITE));
  DWORD exitCode = 0;
  GetExitCodeThread(thread.getHandle(), &exitCode);
  uninstallCrashReporter();
  // Two runs: the first ended in the fault, the second returned normally with 42.
  EXPECT_EQ(thread.runs.load(), 2);
  EXPECT_EQ(exitCode, 42u);
  std::string log = readFile(logPath);
  EXPECT_NE(log.find("Tester Version 1.2 Build 34 - "), std::string::npos);
  EXPECT_NE(log.find("Exception code: C0000005 ACCESS_VIOLATION\r\n"), std::string::npos);
  EXPECT_NE(log.find("Fault address:  "), std::string::npos);
  EXPECT_NE(log.find("\r\nRegisters:\r\n"), std::string::npos);
  EXPECT_NE(log.find("Bytes at CS:EIP:\r\n"), std::string::npos);
  EXPECT_NE(log.find("\r\nCall stack:\r\n"), std::string::npos);
  ASSERT_EQ(seam.texts.size(), 1u);
  EXPECT_NE(seam.texts[0].find("restart Tester."), std::string::npos);
  EXPECT_NE(seam.texts[0].find(logPath), std::string::npos);
  EXPECT_NE(seam.texts[0].find("\n\nClick 'OK'"), std::string::npos);
}

// Calls the two filters without raising anything, so their return values and side effects can be
// compared for the same record.
TEST_F(CrashReporterTest, FiltersCalledDirectlyReportOrStayQuiet) {
  CONTEXT context = {};
  // Fills the context with the registers of this very call, which gives the report a genuine stack
  // to walk.
  RtlCaptureContext(&context);
  EXCEPTION_RECORD record = {};
  record.ExceptionAddress = reinterpret_cast<void*>(&fault);
  EXCEPTION_POINTERS info = {&record, &context};
  // The breakpoint code is handled, but leaves neither a log file nor a box.
  record.ExceptionCode = 0x80000003;
  EXPECT_EQ(reportCrash(&info), EXCEPTION_EXECUTE_HANDLER);
  EXPECT_EQ(GetFileAttributesA(logPath.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(seam.texts.empty());
  record.ExceptionCode = 0xC0000094;
  EXPECT_EQ(crashExceptionFilter(&info), EXCEPTION_EXECUTE_HANDLER);  // no previous filter
  std::string log = readFile(logPath);
  EXPECT_NE(log.find("Exception code: C0000094 INT_DIVIDE_BY_ZERO\r\n"), std::string::npos);
  EXPECT_TRUE(seam.texts.empty());  // the top-level filter shows no box
  EXPECT_EQ(reportCrash(&info), EXCEPTION_EXECUTE_HANDLER);
  EXPECT_EQ(seam.texts.size(), 1u);
  // The second report is appended to the first, so the file has to grow.
  EXPECT_GT(readFile(logPath).size(), log.size());
}

// The first fault is logged and its box answered with Cancel. The second is still caught by the
// guard, but adds neither a box nor a byte to the log.
TEST_F(CrashReporterTest, CancelStopsFurtherBoxesAndReports) {
  seam.answer = FModalSeam::kCancel;
  EXPECT_FALSE(runGuarded([](void*) { fault(); }, nullptr));
  EXPECT_TRUE(crashBoxesSuppressed());
  size_t written = readFile(logPath).size();
  EXPECT_GT(written, 0u);
  EXPECT_FALSE(runGuarded([](void*) { fault(); }, nullptr));
  EXPECT_EQ(seam.texts.size(), 1u);
  EXPECT_EQ(readFile(logPath).size(), written);
}

// The inner guard absorbs the fault and the outer function goes on, raising the counter to 1. The
// C++ exception is then caught by its own handler inside the guarded function, raising it to 2, so
// the outer guard reports success and the one box comes from the fault.
TEST_F(CrashReporterTest, GuardsNestAndCppExceptionsPassThrough) {
  int outerGoesOn = 0;
  EXPECT_TRUE(runGuarded([](void* counter) {
    EXPECT_FALSE(runGuarded([](void*) { fault(); }, nullptr));
    ++*static_cast<int*>(counter);
    try {
      throw FException(7, "thrown");
    } catch (const FException& e) {
      EXPECT_EQ(e.getCode(), 7);
      ++*static_cast<int*>(counter);
    }
  }, &outerGoesOn));
  EXPECT_EQ(outerGoesOn, 2);
  EXPECT_EQ(seam.texts.size(), 1u);
}

TEST_F(CrashReporterTest, BreakpointStopsTheGuardWithoutReport) {
  EXPECT_FALSE(runGuarded([](void*) { DebugBreak(); }, nullptr));
  EXPECT_TRUE(seam.texts.empty());
  EXPECT_EQ(GetFileAttributesA(logPath.c_str()), INVALID_FILE_ATTRIBUTES);
  // A guard that stopped at a breakpoint doesn't spoil the next one.
  EXPECT_TRUE(runGuarded([](void*) {}, nullptr));
}

TEST(CrashReporter, ExceptionNamesAndLongMessages) {
  char buffer[256];
  EXPECT_STREQ(exceptionName(0xC0000094, buffer, sizeof buffer), "INT_DIVIDE_BY_ZERO");
  EXPECT_STREQ(exceptionName(0x80000003, buffer, sizeof buffer), "BREAKPOINT");
  std::string longText(400, 'x');
  FException e(1, longText.c_str());
  // The 400-character message is cut to 254 characters.
  EXPECT_EQ(std::string(e.getMessage()).size(), 254u);
}

}  // namespace crash_reporter_tests
