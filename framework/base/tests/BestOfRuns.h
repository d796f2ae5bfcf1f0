// Timing programs' clock: milliseconds since a point, and the fastest of a few runs.
#pragma once

#include <chrono>

namespace timing_support {

inline double milliseconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

// The fastest of `times` runs of run(), in milliseconds.
template <class Run>
double best(Run run, int times = 5) {
  double fastest = 1e30;
  for (int i = 0; i < times; ++i) {
    const auto start = std::chrono::steady_clock::now();
    run();
    const double ms = milliseconds(start);
    if (ms < fastest) fastest = ms;
  }
  return fastest;
}

}  // namespace timing_support
