// Small modules for kernel tests: a root with the engine-wide objects, a probe that
// records what reaches it, a pass-through stage and a sink that reads every sample.
#pragma once

#include "engine/kernel/EngineRoot.h"
#include "engine/kernel/Module.h"
#include "engine/kernel/Param.h"
#include "engine/kernel/Pins.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kt {

class TestRoot : public ADspModule {
 public:
  explicit TestRoot(unsigned rate = 44100) : ADspModule(20002, "", rate, nullptr, false) {
    createEngineRoot();
  }
  EngineRoot& engine() { return *ownEngineRoot(); }
};

// Records every call on its inputs and answers a fixed result.
class Probe : public ADspModule {
 public:
  explicit Probe(ModuleOwner owner, int32_t answer = 0, std::string name = "probe")
      : ADspModule(1, std::move(name), 44100, owner, true), answer(answer) {
    in = new InputPinM(this, "Mono In", MonoBinding::of<&Probe::onMono>(this), true);
    addInputPinM(in);
    inS = new InputPinS(this, "Stereo In", StereoBinding::of<&Probe::onStereo>(this), true);
    addInputPinS(inS);
    out = new OutputPinM(this, "Mono Out", true);
    addOutputPinM(out);
    outS = new OutputPinS(this, "Stereo Out", true);
    addOutputPinS(outS);
  }

  void inputConnected(InputPinM*) override { events.push_back("connected"); }
  void inputDisconnected(InputPinM*) override { events.push_back("disconnected"); }
  void stereoInputConnected(InputPinS*) override { events.push_back("stereo connected"); }
  void stereoInputDisconnected(InputPinS*) override { events.push_back("stereo disconnected"); }
  void tick(int) override { ++ticks; }

  int32_t onMono(const float* buffer, int frames, int32_t tag, bool silent) {
    ++calls;
    lastBuffer = buffer;
    lastFrames = frames;
    lastTag = tag;
    lastSilent = silent;
    return answer;
  }
  int32_t onStereo(const float* left, const float*, int frames, int32_t tag, bool silent) {
    return onMono(left, frames, tag, silent);
  }

  InputPinM* in;
  InputPinS* inS;
  OutputPinM* out;
  OutputPinS* outS;
  int32_t answer;
  int calls = 0;
  int ticks = 0;
  const float* lastBuffer = nullptr;
  int lastFrames = -1;
  int32_t lastTag = -1;
  bool lastSilent = false;
  std::vector<std::string> events;
};

// Scales its input into a buffer of its own and pushes it on; passes silence on as a
// null silent block and adds its delay to 0-frame delay queries.
class Stage : public ADspModule {
 public:
  explicit Stage(ModuleOwner owner, int delay = 0)
      : ADspModule(2, "stage", 44100, owner, true), delay_(delay) {
    in = new InputPinM(this, "Mono In", MonoBinding::of<&Stage::onMono>(this), true);
    addInputPinM(in);
    inS = new InputPinS(this, "Stereo In", StereoBinding::of<&Stage::onStereo>(this), true);
    addInputPinS(inS);
    out = new OutputPinM(this, "Mono Out", true);
    addOutputPinM(out);
    outS = new OutputPinS(this, "Stereo Out", true);
    addOutputPinS(outS);
  }

  int32_t onMono(const float* buffer, int frames, int32_t tag, bool silent) {
    if (frames == 0) return out->send(nullptr, 0, tag + delay_, false);
    if (silent) return out->send(nullptr, frames, tag, true);
    for (int i = 0; i < frames; ++i) left_[i] = buffer[i] * 0.5f;
    return out->send(left_, frames, tag, false);
  }
  int32_t onStereo(const float* left, const float* right, int frames, int32_t tag, bool silent) {
    if (frames == 0) return outS->send(nullptr, nullptr, 0, tag + delay_, false);
    if (silent) return outS->send(nullptr, nullptr, frames, tag, true);
    for (int i = 0; i < frames; ++i) {
      left_[i] = left[i] * 0.5f;
      right_[i] = right[i] * 0.5f;
    }
    return outS->send(left_, right_, frames, tag, false);
  }

  InputPinM* in;
  InputPinS* inS;
  OutputPinM* out;
  OutputPinS* outS;

 private:
  int delay_;
  float left_[128] = {};
  float right_[128] = {};
};

// The end of a chain: reads every sample of sounding blocks and answers the tag of a
// 0-frame delay query, as the output bus does.
class Sink : public ADspModule {
 public:
  explicit Sink(ModuleOwner owner) : ADspModule(3, "sink", 44100, owner, false) {
    in = new InputPinM(this, "Mono In", MonoBinding::of<&Sink::onMono>(this), true);
    addInputPinM(in);
    inS = new InputPinS(this, "Stereo In", StereoBinding::of<&Sink::onStereo>(this), true);
    addInputPinS(inS);
  }

  int32_t onMono(const float* buffer, int frames, int32_t tag, bool silent) {
    if (frames == 0) return tag;
    if (silent) {
      ++silentBlocks;
      return 0;
    }
    for (int i = 0; i < frames; ++i) sum += buffer[i];
    ++soundingBlocks;
    return 0;
  }
  int32_t onStereo(const float* left, const float* right, int frames, int32_t tag, bool silent) {
    if (frames == 0) return tag;
    if (silent) {
      ++silentBlocks;
      return 0;
    }
    for (int i = 0; i < frames; ++i) sum += left[i] + right[i];
    ++soundingBlocks;
    return 0;
  }

  InputPinM* in;
  InputPinS* inS;
  int silentBlocks = 0;
  int soundingBlocks = 0;
  double sum = 0.0;
};

// Keeps the codes it was sent.
struct Recorder : Observer {
  void update(Observable* source, int code) override {
    sources.push_back(source);
    codes.push_back(code);
  }
  std::vector<Observable*> sources;
  std::vector<int> codes;
};

}  // namespace kt
