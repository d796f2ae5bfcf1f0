// Entry points of the shell's test component library.
#include <windows.h>

#include <cstring>

#include "framework/shell/tests/TestComponent.h"

// A new object of the named role ("controller", "plugview", "matrix") with one reference the
// caller releases; null for an unknown role.
extern "C" __declspec(dllexport) FUnknown* testComponentObject(const char* role) {
  if (role == nullptr) return nullptr;
  if (std::strcmp(role, "controller") == 0) return makeTestController();
  if (std::strcmp(role, "plugview") == 0) return makeTestPlugView();
  if (std::strcmp(role, "matrix") == 0) return makeTestMatrixSource();
  return nullptr;
}
