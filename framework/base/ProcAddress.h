// procAddress: a typed entry of a loaded module (null when the entry is missing).
#pragma once

#include <windows.h>

// Through void*, which keeps the cast free of function-type warnings.
template <class Fn>
Fn procAddress(HMODULE module, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}
