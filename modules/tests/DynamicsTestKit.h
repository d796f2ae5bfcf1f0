// Test helpers for the filter, equaliser, crossover, dither and dynamics modules: a root
// with the engine-wide objects, a feeder that pushes blocks by hand, a capture that keeps
// every block it receives, and helpers that run a whole signal through a module.
#pragma once

#include "engine/kernel/ParamKinds.h"
#include "modules/tests/ModuleTestKit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace dyt {

using mtk::Block;
using mtk::kPi;
using mtk::Root;
using mtk::setParam;

// Unpublished pins throughout.
class Feeder : public mtk::Feeder {
 public:
  explicit Feeder(ModuleOwner owner) : mtk::Feeder(owner, false) {}
};

class Capture : public mtk::Capture {
 public:
  explicit Capture(ModuleOwner owner, int32_t answer = 0) : mtk::Capture(owner, answer, false) {}
  // Answers a delay query (no buffer, no frames) with its tag.
  int32_t reply(const Block& b) const override {
    return b.frames == 0 && !b.hadBuffer ? b.tag + answer : answer;
  }
};

inline ADspParam* param(ADspModule& m, const std::string& name) { return m.findParam(name); }

inline void selectEntry(ADspModule& m, const std::string& name, int index) {
  static_cast<EnumParam*>(param(m, name))->setSelectedIndex(index);
}

// Pushes a signal through a mono path in 128-frame blocks.
inline void pushMono(OutputPinM* out, const std::vector<float>& signal, int block = 128) {
  mtk::forEachBlock(signal.size(), block,
                    [&](size_t at, int n) { out->send(signal.data() + at, n, 0, false); });
}

inline void pushStereo(OutputPinS* out, const std::vector<float>& left,
                       const std::vector<float>& right, int block = 128) {
  mtk::forEachBlock(left.size(), block, [&](size_t at, int n) {
    out->send(left.data() + at, right.data() + at, n, 0, false);
  });
}

inline std::vector<float> sine(double hz, double rate, int frames, double amplitude = 1.0,
                               double phase = 0.0) {
  std::vector<float> s(frames);
  for (int i = 0; i < frames; ++i)
    s[i] = static_cast<float>(amplitude * std::sin(2.0 * kPi * hz * i / rate + phase));
  return s;
}

// Amplitude of the hz component of signal[from..], by quadrature correlation over a
// whole number of periods (as near as the frames allow).
inline double amplitudeAt(const std::vector<float>& signal, int from, double hz, double rate) {
  const int periods = std::max(1, static_cast<int>((signal.size() - from) * hz / rate));
  const int n = static_cast<int>(std::lround(periods * rate / hz));
  double c = 0.0, s = 0.0;
  for (int i = 0; i < n && from + i < static_cast<int>(signal.size()); ++i) {
    const double t = 2.0 * kPi * hz * (from + i) / rate;
    c += signal[from + i] * std::cos(t);
    s += signal[from + i] * std::sin(t);
  }
  return 2.0 * std::hypot(c, s) / n;
}

inline double toDb(double x) { return 20.0 * std::log10(std::max(x, 1e-12)); }

}  // namespace dyt
