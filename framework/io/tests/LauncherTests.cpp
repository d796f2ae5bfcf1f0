/*
 * Checks the command lines built for a program and for Explorer, then starts real Windows programs
 * through the launcher. cmd.exe returns an exit code chosen by its arguments, which shows that
 * they arrived, and a long ping shows that the launcher's destructor ends what it started.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "framework/io/Launcher.h"

namespace launcher_tests {

std::string systemFile(const char* name) {
  char folder[MAX_PATH];
  GetSystemDirectoryA(folder, MAX_PATH);
  return std::string(folder) + "\\" + name;
}

// Null and empty arguments give the same command, with no blank after the closing quote. Explorer
// selects a file within its folder but opens a folder itself.
TEST(Launcher, CommandLinesQuoteTheFullPath) {
  struct Row {
    const char* path;
    int16_t kind;
    const char* arguments;
    const char* command;   // null: refused
    const char* explorer;  // null: refused
  } const rows[] = {
      {"C:\\Program Files\\a.exe", FPath::kFile, "-x \"y\"", "\"C:\\Program Files\\a.exe\" -x \"y\"",
       "/select,\"C:\\Program Files\\a.exe\""},
      {"C:\\a.exe", FPath::kFile, "", "\"C:\\a.exe\"", "/select,\"C:\\a.exe\""},
      {"C:\\a.exe", FPath::kFile, nullptr, "\"C:\\a.exe\"", "/select,\"C:\\a.exe\""},
      {"C:\\tools", FPath::kFolder, nullptr, "\"C:\\tools\"", "\"C:\\tools\""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    FNPath path(row.path, row.kind);
    CmText command, explorer;
    ASSERT_TRUE(makeLaunchCommand(path, row.arguments, command));
    EXPECT_STREQ(command.text(), row.command);
    ASSERT_TRUE(makeExplorerParameters(path, explorer));
    EXPECT_STREQ(explorer.text(), row.explorer);
  }
  FNPath empty(FPath::kFile);
  CmText out;
  EXPECT_FALSE(makeLaunchCommand(empty, "x", out));
  EXPECT_FALSE(makeExplorerParameters(empty, out));
}

TEST(Launcher, LaunchesWithTheArgumentsAndEndsWhatItStarted) {
  FNPath shell(systemFile("cmd.exe").c_str(), FPath::kFile);
  {
    FProgramLauncher launcher(shell);
    ASSERT_TRUE(launcher.launch("/c exit 7"));
    EXPECT_NE(launcher.getProcessId(), 0u);
    uint32_t code = 0;
    ASSERT_TRUE(launcher.waitForExit(60000, &code));
    EXPECT_EQ(code, 7u) << "the arguments reached the program";
    EXPECT_FALSE(launcher.isRunning());
    ASSERT_TRUE(launcher.launchOrActivate("/c exit 1")) << "nothing running: started anew";
    ASSERT_TRUE(launcher.waitForExit(60000, &code));
    EXPECT_EQ(code, 1u);
  }
  // Declared outside the block because it has to outlive the launcher.
  HANDLE process = nullptr;
  {
    // A program that runs for minutes: the launcher's end ends it.
    FProgramLauncher launcher(FNPath(systemFile("ping.exe").c_str(), FPath::kFile));
    ASSERT_TRUE(launcher.launch("-n 300 127.0.0.1"));
    // A handle of the test's own keeps the process object valid once the launcher is gone;
    // SYNCHRONIZE is all that waiting needs.
    process = OpenProcess(SYNCHRONIZE, FALSE, launcher.getProcessId());
    ASSERT_NE(process, nullptr);
    EXPECT_TRUE(launcher.isRunning());
  }
  // 300 pings about a second apart take some five minutes. An end within 60 seconds therefore
  // comes from the launcher and not from ping finishing.
  EXPECT_EQ(WaitForSingleObject(process, 60000), WAIT_OBJECT_0);
  CloseHandle(process);

  FProgramLauncher missing(FNPath("C:\\no such program.exe", FPath::kFile));
  EXPECT_FALSE(missing.launch());
  EXPECT_FALSE(missing.isRunning());
}

}  // namespace launcher_tests
