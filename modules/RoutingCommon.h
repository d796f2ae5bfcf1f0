// Small helpers shared by the routing, delay and filter modules.
#pragma once

#include <cstdint>

namespace routing {

// The engine pushes at most this many frames per call.
constexpr int kBlockFrames = 128;

// Added per sample to states that decay towards zero, to keep them out of denormals.
constexpr float kDenormalGuard = 1e-20f;

// The frame count of a call, held to what a block buffer can take.
inline int blockFrames(int frames) noexcept {
  return frames < 0 ? 0 : (frames > kBlockFrames ? kBlockFrames : frames);
}

// The smaller of two push results where -1 (nothing connected) never wins: the first
// when it is not -1 and smaller as an unsigned number, else the second.
inline int32_t smallerResult(int32_t first, int32_t second) noexcept {
  if (first != -1 && static_cast<uint32_t>(first) < static_cast<uint32_t>(second)) return first;
  return second;
}

}  // namespace routing
