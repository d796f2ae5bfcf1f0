// Small helpers shared by the utility module families (switches, math, control,
// analysis, sequencing, MIDI control).
#pragma once

#include <algorithm>
#include "engine/kernel/Blocks.h"
#include <cmath>
#include <cstdint>
#include <limits>

namespace utility {

constexpr int kBlockFrames = blocks::kBlock;

using blocks::blockFrames;

// Truncation towards zero into int32 that is defined for every input: NaN and values
// outside the int32 range give INT32_MIN.
inline int32_t truncToInt32(double x) {
  if (!(x >= -2147483648.0 && x < 2147483648.0)) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(x);
}

// As truncToInt32, for counts and indices that are expected in range: out-of-range
// values clamp, NaN gives 0.
inline int truncClamped(double x, int lo, int hi) {
  if (std::isnan(x)) return 0;
  if (x <= lo) return lo;
  if (x >= hi) return hi;
  return static_cast<int>(x);
}

// Unsigned comparison of push results: -1 (nothing connected) is the largest.
inline int32_t largerResult(int32_t a, int32_t b) {
  return static_cast<uint32_t>(a) >= static_cast<uint32_t>(b) ? a : b;
}

}  // namespace utility
