// Test helpers for the routing and delay modules: a root with the engine-wide objects, a
// feeder whose outputs drive inputs and parameters, a capture that copies every block it
// receives, and shortcuts that call a module's input callbacks directly.
#pragma once

#include "engine/EngineRoot.h"
#include "engine/Module.h"
#include "engine/Param.h"
#include "engine/Pins.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace rtk {

class Root : public ADspModule {
 public:
  explicit Root(unsigned rate = 44100) : ADspModule(20002, "root", rate, nullptr, false) {
    createEngineRoot();
  }
  EngineRoot& engine() { return *ownEngineRoot(); }
};

class Feeder : public ADspModule {
 public:
  explicit Feeder(ModuleOwner owner) : ADspModule(1, "feeder", 44100, owner, true) {
    out = new OutputPinM(this, "Out", true);
    addOutputPinM(out);
    outS = new OutputPinS(this, "OutS", true);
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
  explicit Capture(ModuleOwner owner = nullptr, int32_t answer = 0)
      : ADspModule(3, "capture", 44100, owner, false), answer(answer) {
    in = new InputPinM(this, "In", MonoBinding::of<&Capture::onMono>(this), true);
    addInputPinM(in);
    inS = new InputPinS(this, "InS", StereoBinding::of<&Capture::onStereo>(this), true);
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
    return answer;
  }

  // Every sample of the sounding blocks, in order; a silent block counts as zeros.
  std::vector<float> left() const { return join(false); }
  std::vector<float> right() const { return join(true); }

  InputPinM* in;
  InputPinS* inS;
  int32_t answer;
  std::vector<Block> blocks;

 private:
  std::vector<float> join(bool rightSide) const {
    std::vector<float> all;
    for (const Block& b : blocks) {
      const std::vector<float>& part = rightSide ? b.right : b.left;
      if (b.silent) all.insert(all.end(), static_cast<size_t>(b.frames), 0.0f);
      else all.insert(all.end(), part.begin(), part.end());
    }
    return all;
  }
};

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
  for (size_t at = 0; at < signal.size(); at += 128) {
    const int n = static_cast<int>(std::min<size_t>(128, signal.size() - at));
    pushMono(m, 0, signal.data() + at, n);
  }
}

inline void runStereo(ADspModule& m, const std::vector<float>& left, const std::vector<float>& right) {
  for (size_t at = 0; at < left.size(); at += 128) {
    const int n = static_cast<int>(std::min<size_t>(128, left.size() - at));
    pushStereo(m, 0, left.data() + at, right.data() + at, n);
  }
}

// An impulse of the given height at frame `at` in a signal of `length` frames.
inline std::vector<float> impulse(size_t length, float height = 1.0f, size_t at = 0) {
  std::vector<float> x(length, 0.0f);
  if (at < length) x[at] = height;
  return x;
}

inline void setParam(ADspModule& m, const std::string& name, float value) {
  m.findParam(name)->setValue(value, 1);
}

}  // namespace rtk
