// The dry and ambience pairs a sampler's voices add into during one block.
#pragma once

#include <algorithm>

#include "engine/kernel/Blocks.h"

struct SamplerBlock {
  // Clears the block's frames of the dry pair, and of the ambience pair with the split.
  void clear(int frames, bool split) noexcept {
    std::fill(dryL, dryL + frames, 0.0f);
    std::fill(dryR, dryR + frames, 0.0f);
    if (split) {
      std::fill(ambL, ambL + frames, 0.0f);
      std::fill(ambR, ambR + frames, 0.0f);
    }
  }

  // Aligned to a cache line: the clears are inlined as string stores, which run much slower
  // into a start that is not.
  alignas(64) float dryL[blocks::kBlock];
  alignas(64) float dryR[blocks::kBlock];
  alignas(64) float ambL[blocks::kBlock];
  alignas(64) float ambR[blocks::kBlock];
};
