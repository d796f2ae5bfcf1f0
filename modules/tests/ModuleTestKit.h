// Test helpers shared by the module families' kits: Root (the engine-wide objects), Feeder
// (outputs pushed by hand), Block and Capture (copies of every block received), PointerTap
// (where pushed blocks lie), forEachBlock (a signal cut into engine blocks), setParam and isA.
#pragma once

#include "engine/kernel/EngineRoot.h"
#include "engine/kernel/Module.h"
#include "engine/kernel/Param.h"
#include "engine/kernel/Pins.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace mtk {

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

// Mono "Out" and stereo "OutS", published or not as the family's tests expect.
class Feeder : public ADspModule {
 public:
  explicit Feeder(ModuleOwner owner, bool published = true)
      : ADspModule(1, "feeder", 44100, owner, true) {
    out = new OutputPinM(this, "Out", published);
    addOutputPinM(out);
    outS = new OutputPinS(this, "OutS", published);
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

// Keeps a copy of every block reaching mono "In" or stereo "InS" and answers each push
// with reply() (`answer` unless a family's capture says otherwise).
class Capture : public ADspModule {
 public:
  explicit Capture(ModuleOwner owner = nullptr, int32_t answer = 0, bool published = true,
                   std::string name = "capture")
      : ADspModule(3, std::move(name), 44100, owner, false), answer(answer) {
    in = new InputPinM(this, "In", MonoBinding::of<&Capture::onMono>(this), published);
    addInputPinM(in);
    inS = new InputPinS(this, "InS", StereoBinding::of<&Capture::onStereo>(this), published);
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
    return reply(blocks.back());
  }
  virtual int32_t reply(const Block&) const { return answer; }

  // The samples of every block that carried a buffer, in order.
  std::vector<float> samples() const { return join(&Block::left, false); }
  std::vector<float> rightSamples() const { return join(&Block::right, false); }
  // Every sample in order, a silent block counting as zeros.
  std::vector<float> left() const { return join(&Block::left, true); }
  std::vector<float> right() const { return join(&Block::right, true); }

  InputPinM* in;
  InputPinS* inS;
  int32_t answer;
  std::vector<Block> blocks;

 private:
  std::vector<float> join(std::vector<float> Block::*side, bool silentAsZeros) const {
    std::vector<float> all;
    for (const Block& b : blocks) {
      if (silentAsZeros && b.silent) all.insert(all.end(), static_cast<size_t>(b.frames), 0.0f);
      else all.insert(all.end(), (b.*side).begin(), (b.*side).end());
    }
    return all;
  }
};

// Keeps where each stereo block it is pushed lies, and its first frame as read while the
// push runs (a receiver reads a block before it returns).
class PointerTap : public ADspModule {
 public:
  explicit PointerTap(ModuleOwner owner = nullptr) : ADspModule(3, "tap", 44100, owner, false) {
    in = new InputPinS(this, "In", StereoBinding::of<&PointerTap::onStereo>(this), false);
    addInputPinS(in);
  }
  int32_t onStereo(const float* l, const float* r, int frames, int32_t, bool) {
    lefts.push_back(l);
    firstLeft.push_back(frames > 0 && l ? l[0] : 0.0f);
    firstRight.push_back(frames > 0 && r ? r[0] : 0.0f);
    return 0;
  }
  InputPinS* in;
  std::vector<const float*> lefts;
  std::vector<float> firstLeft, firstRight;
};

// Calls f(at, frames) for each block of a signal of `length` frames; the last may be short.
template <class F>
void forEachBlock(size_t length, int block, F f) {
  for (size_t at = 0; at < length; at += static_cast<size_t>(block))
    f(at, static_cast<int>(std::min<size_t>(static_cast<size_t>(block), length - at)));
}

inline void setParam(ADspModule& m, const std::string& name, float value) {
  m.findParam(name)->setValue(value, 1);
}

template <class T>
bool isA(const ADspModule* m) {
  return dynamic_cast<const T*>(m) != nullptr;
}

}  // namespace mtk
