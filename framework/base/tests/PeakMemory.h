// Robustness programs' memory bound: the process's peak commit so far (Windows; link psapi).
#pragma once

#include <windows.h>

#include <psapi.h>

#include <cstddef>

namespace robustness_support {

inline size_t peakMemory() {
  PROCESS_MEMORY_COUNTERS counters = {};
  counters.cb = sizeof counters;
  return GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters) ? counters.PeakPagefileUsage
                                                                               : 0;
}

}  // namespace robustness_support
