// Test helpers for the utility module families: a root with the engine-wide objects, a
// feeder whose outputs push blocks by hand, and a capture that keeps copies of every
// block and idle flag it receives.
#pragma once

#include "modules/tests/ModuleTestKit.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ut {

using mtk::Block;
using mtk::Feeder;
using mtk::Root;

// Also keeps every idle flag it is told.
class Capture : public mtk::Capture {
 public:
  explicit Capture(ModuleOwner owner, int32_t answer = 0) : mtk::Capture(owner, answer) {}
  void propagateFlag(ADspConnectable*, bool muted) override { flags.push_back(muted); }
  int lastFlag() const { return flags.empty() ? -1 : (flags.back() ? 1 : 0); }
  std::vector<bool> flags;
};

inline std::vector<float> ramp(int n, float start, float step) {
  std::vector<float> v(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) v[static_cast<size_t>(i)] = start + step * static_cast<float>(i);
  return v;
}

}  // namespace ut
