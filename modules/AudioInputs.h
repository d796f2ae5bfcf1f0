// MultiChannelIn, MultiChannelIn2Stereo, MultiChannelIn1Mono: the graph's entry for the
// host's audio input; the root compound feeds the first one of its graph.
#pragma once

#include "engine/graph/GraphIo.h"
#include "engine/kernel/Module.h"

#include <cstdint>
#include <string>

class CompoundModule;

// Abstract base that adds the "IsInput" parameter; it makes no pins, so a derived class has to
// create them and report a matching channel count.
class MultiChannelIn : public ADspModule, public GraphInput {
 public:
  // Has to agree with isStereo(): 2 with true, 1 with false, as in both classes below.
  virtual int getChannelCount() const = 0;
  ADspParam* getIsInputParam() const { return isInput_; }

 protected:
  MultiChannelIn(int typeId, std::string name, double sampleRate, ModuleOwner owner);

 private:
  ADspParam* isInput_;
};

// Takes both channels in one push, so left and right share a frame count and a tag.
class MultiChannelIn2Stereo : public MultiChannelIn {
 public:
  MultiChannelIn2Stereo(int typeId, std::string name, double sampleRate, CompoundModule* owner);
  int getChannelCount() const override { return 2; }
  bool isStereo() const override { return true; }

 private:
  int32_t pass(const float* left, const float* right, int frames, int32_t tag, bool silent) noexcept;
  InputPinS* in_;
  OutputPinS* out_;
};

class MultiChannelIn1Mono : public MultiChannelIn {
 public:
  MultiChannelIn1Mono(int typeId, std::string name, double sampleRate, CompoundModule* owner);
  int getChannelCount() const override { return 1; }
  bool isStereo() const override { return false; }

 private:
  int32_t pass(const float* buffer, int frames, int32_t tag, bool silent) noexcept;
  InputPinM* in_;
  // Set once in the constructor; pass() uses it without a null check.
  OutputPinM* out_;
};
