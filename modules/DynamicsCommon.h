// Small helpers shared by the filter, equaliser, crossover, dither and dynamics modules.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace dynamics {

// The engine pushes at most this many frames per call.
constexpr int kBlockFrames = 128;

// Added to feedback values on every step, against denormal numbers.
constexpr float kDenormalGuard = 1e-20f;

// The frame count of a call, held to what a block buffer can take.
inline int blockFrames(int frames) noexcept { return std::clamp(frames, 0, kBlockFrames); }

inline double dbToGain(double db) noexcept { return std::pow(10.0, db / 20.0); }
inline double gainToDb(double x) noexcept { return 20.0 * std::log10(std::max(x, 1e-24)); }

// A push answer that counts: neither -1 (nothing connected) nor 1000000 and above.
inline bool isAnswer(int32_t result) noexcept {
  return static_cast<uint32_t>(result) < 1000000u;
}

}  // namespace dynamics
