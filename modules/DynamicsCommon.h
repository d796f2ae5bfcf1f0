// Small helpers shared by the filter, equaliser, crossover, dither, dynamics, mixer and
// volume modules.
#pragma once

#include <algorithm>
#include "engine/kernel/Blocks.h"
#include <cmath>
#include <cstdint>

namespace dynamics {

constexpr int kBlockFrames = blocks::kBlock;

// Added to feedback values on every step, against denormal numbers.
constexpr float kDenormalGuard = 1e-20f;
// Adding the guard cannot change a float of magnitude above 2^-41 (it is below half the
// spacing of floats there), so a feedback loop may add it only below this, with the same
// results and one addition less on its chain.
constexpr float kGuardSpan = 0x1p-40f;
static_assert(kDenormalGuard < 0x1p-66f, "the guard must stay below half a float's spacing at 2^-41");

using blocks::blockFrames;

// Decibels to a gain factor and back. Rounded to float, the gain of every float from -1000
// to +1000 dB but one (718.9196 dB) is that of 10^(0.05 db).
inline double dbToGain(double db) noexcept { return std::pow(10.0, db / 20.0); }
inline double gainToDb(double x) noexcept { return 20.0 * std::log10(std::max(x, 1e-24)); }

// A push answer that counts: neither -1 (nothing connected) nor 1000000 and above.
inline bool isAnswer(int32_t result) noexcept {
  return static_cast<uint32_t>(result) < 1000000u;
}

}  // namespace dynamics
