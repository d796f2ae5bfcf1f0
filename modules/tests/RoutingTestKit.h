// Test helpers for the routing and delay modules: a root with the engine-wide objects, a
// feeder whose outputs drive inputs and parameters, a capture that copies every block it
// receives, and shortcuts that call a module's input callbacks directly.
#pragma once

#include "modules/tests/ModuleTestKit.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace rtk {

using mtk::Block;
using mtk::Capture;  // pins published; left() and right() count silent blocks as zeros
using mtk::Feeder;
using mtk::Root;
using mtk::setParam;

// Direct calls of a module's input callbacks.
inline int32_t pushMono(ADspModule& m, int input, const float* buffer, int frames,
                        int32_t tag = 0, bool silent = false) {
  return m.getMonoInputs()[static_cast<size_t>(input)]->getCallback()(buffer, frames, tag, silent);
}

inline int32_t pushStereo(ADspModule& m, int input, const float* left, const float* right,
                          int frames, int32_t tag = 0, bool silent = false) {
  return m.getStereoInputs()[static_cast<size_t>(input)]->getCallback()(left, right, frames, tag,
                                                                         silent);
}

// Connects a module's first mono or stereo output to the capture.
inline void capture(ADspModule& m, Capture& c, int output = 0) {
  if (!m.getStereoOutputs().empty()) m.getStereoOutputs()[static_cast<size_t>(output)]->connect(c.inS);
  else m.getMonoOutputs()[static_cast<size_t>(output)]->connect(c.in);
}

// Pushes a whole signal through a mono or stereo module in blocks of 128 frames.
inline void runMono(ADspModule& m, const std::vector<float>& signal) {
  mtk::forEachBlock(signal.size(), 128,
                    [&](size_t at, int n) { pushMono(m, 0, signal.data() + at, n); });
}

inline void runStereo(ADspModule& m, const std::vector<float>& left, const std::vector<float>& right) {
  mtk::forEachBlock(left.size(), 128, [&](size_t at, int n) {
    pushStereo(m, 0, left.data() + at, right.data() + at, n);
  });
}

// An impulse of the given height at frame `at` in a signal of `length` frames.
inline std::vector<float> impulse(size_t length, float height = 1.0f, size_t at = 0) {
  std::vector<float> x(length, 0.0f);
  if (at < length) x[at] = height;
  return x;
}

}  // namespace rtk
