// Small helpers shared by the routing, delay and filter modules.
#pragma once

#include <cstdint>
#include "engine/kernel/Blocks.h"

namespace routing {

constexpr int kBlockFrames = blocks::kBlock;

// Added per sample to states that decay towards zero, to keep them out of denormals.
constexpr float kDenormalGuard = 1e-20f;

using blocks::blockFrames;

// The smaller of two push results where -1 (nothing connected) never wins: the first
// when it is not -1 and smaller as an unsigned number, else the second.
inline int32_t smallerResult(int32_t first, int32_t second) noexcept {
  if (first != -1 && static_cast<uint32_t>(first) < static_cast<uint32_t>(second)) return first;
  return second;
}

}  // namespace routing
