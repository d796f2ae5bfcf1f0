/*
 * Checks that objects built through FStaticInstance are destroyed in the reverse of the order of
 * first use. Teardown happens as a process exits, when no test can look any more, so the test
 * starts its own program again as a child and reads what that printed. An environment variable
 * carries the order: without it the child test skips itself, with it touch builds the recorders in
 * turn.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "framework/base/StaticRegistration.h"

namespace static_registration_tests {

// Prints its name when the run time destroys it.
template <char Name>
struct Recorder {
  Recorder() { std::printf("built:%c\n", Name); }
  ~Recorder() {
    std::printf("destroyed:%c\n", Name);
    std::fflush(stdout);
  }
};

// FStaticInstance takes the type at compile time, so the switch maps letter to type; another
// letter builds nothing.
void touch(char name) {
  switch (name) {
    case 'A': FStaticInstance<Recorder<'A'>>::get(); break;
    case 'B': FStaticInstance<Recorder<'B'>>::get(); break;
    case 'C': FStaticInstance<Recorder<'C'>>::get(); break;
    case 'D': FStaticInstance<Recorder<'D'>>::get(); break;
  }
}

constexpr char kOrderVariable[] = "FW_STATIC_ORDER";

// Runs only inside the child process that the test below starts.
TEST(StaticRegistration, ChildBuildsInTheOrderItIsGiven) {
  const char* order = std::getenv(kOrderVariable);
  if (!order) GTEST_SKIP() << "runs as the child of RegistrationsAreTornDownInReverse";
  for (const char* c = order; *c; ++c) touch(*c);
  touch(order[0]);  // a second use builds nothing
}

// The destroyed:X lines of the child's output, in order.
std::string teardownOrder(const std::string& order) {
  char program[MAX_PATH];
  GetModuleFileNameA(nullptr, program, MAX_PATH);
  char folder[MAX_PATH];
  GetTempPathA(MAX_PATH, folder);
  std::string output = std::string(folder) + "fw_static_order_" + order + ".txt";
  // The child can write to the file only if the handle is inheritable here and CreateProcessA is
  // told to inherit, by its fifth argument.
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE file = CreateFileA(output.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                            CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "no output file";
  // Set before the start because the child gets a copy of the environment, and cleared afterwards
  // so that the child test still skips in the parent.
  SetEnvironmentVariableA(kOrderVariable, order.c_str());
  std::string command = std::string("\"") + program +
                        "\" --gtest_filter=StaticRegistration.ChildBuildsInTheOrderItIsGiven";
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = file;
  startup.hStdError = file;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION child = {};
  BOOL started = CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                &startup, &child);
  SetEnvironmentVariableA(kOrderVariable, nullptr);
  CloseHandle(file);
  if (!started) return "child not started";
  WaitForSingleObject(child.hProcess, 60000);
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
  std::ifstream in(output);
  std::string line, result;
  // "destroyed:" is 10 characters long, so line[10] is the letter; built lines and gtest's own
  // output are passed over.
  while (std::getline(in, line))
    if (line.rfind("destroyed:", 0) == 0) result += line[10];
  in.close();
  DeleteFileA(output.c_str());
  return result;
}

TEST(StaticRegistration, RegistrationsAreTornDownInReverse) {
  for (const char* order : {"ABCD", "DBAC", "CADB"}) {
    std::string expected(order);
    expected.assign(expected.rbegin(), expected.rend());
    EXPECT_EQ(teardownOrder(order), expected) << order;
  }
}

}  // namespace static_registration_tests
