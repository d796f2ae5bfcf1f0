// Test helpers for the filter, equaliser, crossover, dither and dynamics modules: a root
// with the engine-wide objects, a feeder that pushes blocks by hand, a capture that keeps
// every block it receives, and helpers that run a whole signal through a module.
#pragma once

#include "engine/EngineRoot.h"
#include "engine/Module.h"
#include "engine/Param.h"
#include "engine/ParamKinds.h"
#include "engine/Pins.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace dyt {

constexpr double kPi = 3.14159265358979323846;

class Root : public ADspModule {
 public:
  explicit Root(unsigned rate = 44100) : ADspModule(20002, "root", rate, nullptr, false) {
    createEngineRoot();
  }
  EngineRoot& engine() { return *ownEngineRoot(); }
  // One engine block of the parameter clock (slow list on the first and every eighth).
  void clockBlock() { engine().getParamClock().tick(128); }
};

class Feeder : public ADspModule {
 public:
  explicit Feeder(ModuleOwner owner) : ADspModule(1, "feeder", 44100, owner, true) {
    out = new OutputPinM(this, "Out", false);
    addOutputPinM(out);
    outS = new OutputPinS(this, "OutS", false);
    addOutputPinS(outS);
  }
  OutputPinM* out;
  OutputPinS* outS;
};

struct Block {
  std::vector<float> left;
  std::vector<float> right;
  int frames = 0;
  int32_t tag = 0;
  bool silent = false;
  bool hadBuffer = false;
};

class Capture : public ADspModule {
 public:
  explicit Capture(ModuleOwner owner, int32_t answer = 0)
      : ADspModule(3, "capture", 44100, owner, false), answer(answer) {
    in = new InputPinM(this, "In", MonoBinding::of<&Capture::onMono>(this), false);
    addInputPinM(in);
    inS = new InputPinS(this, "InS", StereoBinding::of<&Capture::onStereo>(this), false);
    addInputPinS(inS);
  }
  int32_t onMono(const float* buffer, int frames, int32_t tag, bool silent) {
    return onStereo(buffer, nullptr, frames, tag, silent);
  }
  int32_t onStereo(const float* left, const float* right, int frames, int32_t tag, bool silent) {
    Block b;
    b.frames = frames;
    b.tag = tag;
    b.silent = silent;
    b.hadBuffer = left != nullptr;
    if (left && frames > 0) b.left.assign(left, left + frames);
    if (right && frames > 0) b.right.assign(right, right + frames);
    blocks.push_back(b);
    if (frames == 0 && !left) return tag + answer;  // answers a delay query with its tag
    return answer;
  }
  std::vector<float> samples() const {
    std::vector<float> all;
    for (const Block& b : blocks) all.insert(all.end(), b.left.begin(), b.left.end());
    return all;
  }
  std::vector<float> rightSamples() const {
    std::vector<float> all;
    for (const Block& b : blocks) all.insert(all.end(), b.right.begin(), b.right.end());
    return all;
  }
  InputPinM* in;
  InputPinS* inS;
  int32_t answer;
  std::vector<Block> blocks;
};

inline ADspParam* param(ADspModule& m, const std::string& name) { return m.findParam(name); }

inline void setParam(ADspModule& m, const std::string& name, float value) {
  param(m, name)->setValue(value, 1);
}

inline void selectEntry(ADspModule& m, const std::string& name, int index) {
  static_cast<EnumParam*>(param(m, name))->setSelectedIndex(index);
}

// Pushes a signal through a mono path in 128-frame blocks.
inline void pushMono(OutputPinM* out, const std::vector<float>& signal, int block = 128) {
  for (size_t i = 0; i < signal.size(); i += block) {
    const int n = static_cast<int>(std::min<size_t>(block, signal.size() - i));
    out->send(signal.data() + i, n, 0, false);
  }
}

inline void pushStereo(OutputPinS* out, const std::vector<float>& left,
                       const std::vector<float>& right, int block = 128) {
  for (size_t i = 0; i < left.size(); i += block) {
    const int n = static_cast<int>(std::min<size_t>(block, left.size() - i));
    out->send(left.data() + i, right.data() + i, n, 0, false);
  }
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
