// Calls through a pointer to no code, as a call through a freed object does. Under the test
// runner a crash must end the program at once with a failure, not wait for a debugger.
#include <cstdint>
#include <cstdio>

int main() {
  std::puts("calling through a pointer to no code");
  std::fflush(stdout);
  using Function = void (*)();
  volatile uintptr_t address = 0x10;
  reinterpret_cast<Function>(address)();
  return 0;
}
