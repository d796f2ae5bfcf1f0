// The performance counter: the clock of the timing programs (seconds) and of the test
// stand-ins' logs (microseconds, tools/test-clock), which every process of one Wine session
// reads alike.
#pragma once

#include <windows.h>

#include <cstdint>

inline int64_t timingFrequency() {
  static const int64_t frequency = [] {
    LARGE_INTEGER value;
    QueryPerformanceFrequency(&value);
    return int64_t(value.QuadPart);
  }();
  return frequency;
}

inline int64_t timingTicks() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return int64_t(now.QuadPart);
}

inline double timingSeconds() { return double(timingTicks()) / double(timingFrequency()); }

// Whole microseconds, exact for any counter value.
inline int64_t timingMicroseconds() {
  const int64_t ticks = timingTicks(), frequency = timingFrequency();
  return ticks / frequency * 1000000 + ticks % frequency * 1000000 / frequency;
}
