// Test helpers for the utility module families: a root with the engine-wide objects, a
// feeder whose outputs push blocks by hand, and a capture that keeps copies of every
// block and idle flag it receives.
#pragma once

#include "engine/EngineRoot.h"
#include "engine/Module.h"
#include "engine/Param.h"
#include "engine/Pins.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ut {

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
  explicit Capture(ModuleOwner owner, int32_t answer = 0)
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
  void propagateFlag(ADspConnectable*, bool muted) override { flags.push_back(muted); }

  // All samples of the sounding blocks, in order.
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
  int lastFlag() const { return flags.empty() ? -1 : (flags.back() ? 1 : 0); }

  InputPinM* in;
  InputPinS* inS;
  int32_t answer;
  std::vector<Block> blocks;
  std::vector<bool> flags;
};

inline std::vector<float> ramp(int n, float start, float step) {
  std::vector<float> v(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) v[static_cast<size_t>(i)] = start + step * static_cast<float>(i);
  return v;
}

}  // namespace ut
