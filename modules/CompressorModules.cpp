/*
 * Builds compressor and expander modules from one shared body, mono or stereo, with or without a
 * second key input. The four subclasses only hand a Layout to the DynamicsModule constructor,
 * which creates the pins and parameters it asks for and then the engine. Slow ticks copy changed
 * parameters into the engine, while a sounding push on "In" runs the engine over a block and sends
 * the result on, with the gains beside it where a "Gain" output exists. A push on "Sidechain" only
 * stores its block, which the next "In" push reads.
 */
#include "modules/CompressorModules.h"

#include "engine/graph/CompoundModule.h"
#include "engine/kernel/EngineRoot.h"
#include "engine/kernel/ParamKinds.h"
#include "engine/kernel/Pins.h"
#include "modules/DynamicsCommon.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace {

const char* const kSwitch[] = {"OFF", "ON"};

// Does nothing when either side is null, so the constructor can pass pins this layout lacks and
// ids the layout leaves out.
void setId(ADspConnectable* c, const char* id) {
  if (c && id) c->setHelpText(id);
}

}  // namespace

DynamicsModule::DynamicsModule(int typeId, std::string name, unsigned sampleRate, bool stereo,
                               ModuleOwner owner, const Layout& layout)
    : ADspModule(typeId, std::move(name), sampleRate, owner, true),
      stereo_(stereo),
      keyed_(layout.keyed) {
  ADspConnectable* in = nullptr;
  ADspConnectable* key = nullptr;
  ADspConnectable* out = nullptr;
  if (stereo_) {
    auto* pin = new InputPinS(this, "In", StereoBinding::of<&DynamicsModule::processStereo>(this),
                              false);
    addInputPinS(pin);
    in = pin;
    if (keyed_) {
      auto* keyPin =
          new InputPinS(this, "Sidechain", StereoBinding::of<&DynamicsModule::keyStereo>(this), false);
      addInputPinS(keyPin);
      key = keyPin;
    }
    outS_ = new OutputPinS(this, "Out", false);
    addOutputPinS(outS_);
    out = outS_;
  } else {
    auto* pin =
        new InputPinM(this, "In", MonoBinding::of<&DynamicsModule::processMono>(this), false);
    addInputPinM(pin);
    in = pin;
    if (keyed_) {
      auto* keyPin =
          new InputPinM(this, "Sidechain", MonoBinding::of<&DynamicsModule::keyMono>(this), false);
      addInputPinM(keyPin);
      key = keyPin;
    }
    outM_ = new OutputPinM(this, "Out", false);
    addOutputPinM(outM_);
    out = outM_;
  }
  // Expanders leave gainOut_ null, and sendOut tests for that.
  if (!layout.expander) {
    gainOut_ = new OutputPinM(this, "Gain", false);
    addOutputPinM(gainOut_);
  }

  const char* const* ids = layout.paramIds;
  int next = 0;
  // Takes the next id for each parameter, so the creation order below must match the order of
  // paramIds. The unkeyed compressor creates seven parameters and uses up all seven slots; one
  // more needs a larger array.
  auto add = [&](ADspParam* param) {
    addParam(param);
    setId(param, ids[next++]);
    return param;
  };
  thresh_ = add(new VolParam(this, "Thresh", -60.0f, 0.0f, -6.0f, false, false));
  if (!layout.expander) {
    ratio_ = add(new RatioParam(this, "Ratio", 1.0f, 0.01f, 0.5f, false, false));
    attack_ = add(new TimeParam(this, "Attack", 0.1f, 1000.0f, 0.1f, false, false));
    // The parameter is created with 0.1 to 1000 ms, and this narrows its range to 0.1 to 50 ms.
    attack_->setRange(0.1f, 50.0f);
    release_ = add(new TimeParam(this, "Release", 0.1f, 60000.0f, 100.0f, false, false));
    release_->setRange(0.1f, 1000.0f);
    knee_ = add(new ADspParam(this, "Knee", 0.0f, 40.0f, 0.0f, false, false));
    // Stored before add() because add() returns a plain ADspParam*, while tick needs the EnumParam
    // for getSelectedIndex.
    autoGain_ = new EnumParam(this, "AutoGain", kSwitch, 2, false);
    add(autoGain_);
    // With a key input or in an expander rmsTime_ stays null, which also decides the detector
    // length below.
    if (!keyed_) rmsTime_ = add(new TimeParam(this, "RMS Time", 0.0f, 50.0f, 1.0f, false, false));
  } else {
    // The limits run the other way round from the compressor's ratio (0.01 to 1 instead of 1 to
    // 0.01), but both values go unchanged into the engine's slope.
    ratio_ = add(new RatioParam(this, "Ratio", 0.01f, 1.0f, 0.5f, false, false));
    attack_ = add(new TimeParam(this, "Attack", 0.1f, 600000.0f, 0.1f, false, false));
    attack_->setRange(0.1f, 50.0f);
    release_ = add(new TimeParam(this, "Release", 0.1f, 60000.0f, 0.5f, false, false));
    release_->setRange(0.5f, 1000.0f);
    hold_ = add(new TimeParam(this, "Hold", 0.0f, 100.0f, 0.0f, false, false));
  }

  // The detector's length comes from "RMS Time" (never beyond its limit), else stays at
  // the engine's first one.
  const float longestDetectorMs = rmsTime_ ? rmsTime_->getMaxLimit() : Compressor::kFirstDetectorMs;
  const float threshDb = thresh_->valueAt(0);
  const float thresholdLin = static_cast<float>(dynamics::dbToGain(threshDb));
  if (layout.expander) {
    // An expander has no knee or auto gain parameter, so it passes 0 and false for them; the true
    // after them is what sets it apart from the compressor call.
    engine_ = std::make_unique<Compressor>(static_cast<float>(sampleRate), thresholdLin,
                                           ratio_->valueAt(0), attack_->valueAt(0),
                                           release_->valueAt(0), 0.0f, false, true, longestDetectorMs);
  } else {
    engine_ = std::make_unique<Compressor>(
        static_cast<float>(sampleRate), thresholdLin, ratio_->valueAt(0), attack_->valueAt(0),
        release_->valueAt(0), knee_->valueAt(0), autoGain_->valueAt(0) > 0.5f, false,
        longestDetectorMs);
  }
  // The dB field holds the parameter's own value, so the first tick sees no change.
  engine_->thresholdDb = threshDb;
  engine_->recompute();
  engine_->sensor().reset();
  // tick dereferences engine_ and the four common parameters without a test, so they must all
  // exist by the time it is registered.
  registerSlowTick();
  setQuietTicks();
  if (EngineRoot* root = getEngineRoot()) scratch_ = &root->getPushScratch();

  setHelpText(layout.helpText);
  setId(in, layout.pinIds[0]);
  setId(key, layout.pinIds[1]);
  setId(out, layout.pinIds[2]);
  setId(gainOut_, layout.pinIds[3]);
}

// Polls the parameters and recomputes only on a difference. The engine's fields serve as the last
// seen values, and as they are exact copies, comparing floats with != is reliable here. Two
// parameters changed between ticks cause two recomputes.
void DynamicsModule::tick(int) {
  Compressor& e = *engine_;
  const float thresh = thresh_->valueAt(0);
  // Compared in dB, so the conversion to linear runs only after a change; both fields must be
  // written together.
  if (thresh != e.thresholdDb) {
    e.thresholdDb = thresh;
    e.thresholdLin = static_cast<float>(dynamics::dbToGain(thresh));
    e.recompute();
  }
  const float ratio = ratio_->valueAt(0);
  if (ratio != e.slope) {
    e.slope = ratio;
    e.recompute();
  }
  // The knee, auto gain, RMS time and hold pointers are null where the layout has no such
  // parameter, and the engine then keeps what it was built with.
  if (knee_) {
    const float knee = knee_->valueAt(0);
    if (knee != e.kneeDb) {
      e.kneeDb = knee;
      e.recompute();
    }
  }
  const float attack = attack_->valueAt(0);
  if (attack != e.attackMs) {
    e.attackMs = attack;
    e.recompute();
  }
  const float release = release_->valueAt(0);
  if (release != e.releaseMs) {
    e.releaseMs = release;
    e.recompute();
  }
  if (autoGain_) {
    const bool on = autoGain_->getSelectedIndex() != 0;
    if (on != e.autoGain) {
      e.autoGain = on;
      e.recompute();
    }
  }
  if (rmsTime_) {
    const float ms = rmsTime_->valueAt(0);
    if (ms != e.detectorMs) {
      e.detectorMs = ms;
      e.recompute();
    }
  }
  if (hold_) {
    const float ms = hold_->valueAt(0);
    if (ms != e.holdMs) {
      e.holdMs = ms;
      e.recompute();
    }
  }
}

// The detector and the gain start again as in a new module; the curve and the times stay.
void DynamicsModule::reset() {
  // Without this, an "In" push after the reset could still be keyed by a block from before it. The
  // sizeof covers both channels.
  if (keyed_) std::memset(key_, 0, sizeof key_);
  engine_->sensor().reset();
  engine_->gain = 1.0f;
  engine_->holdCounter = 0;
}

// The qualified name bypasses virtual dispatch, so an override of reset in a subclass would not
// run from here.
void DynamicsModule::silenced() { DynamicsModule::reset(); }

// Zero frames mark a query: the pins then get null buffers instead of the module's blocks. The
// caller receives the result of "Out" alone; that of "Gain" is dropped.
int32_t DynamicsModule::sendOut(const float* left, const float* right, int frames, int32_t tag) noexcept {
  const bool query = frames == 0;
  int32_t result;
  if (stereo_)
    result = outS_->send(query ? nullptr : left, query ? nullptr : right, frames, tag, false);
  else
    result = outM_->send(query ? nullptr : left, frames, tag, false);
  // One gain block serves both sides of a stereo signal, so this pin is mono in either case.
  if (gainOut_) gainOut_->send(query ? nullptr : gains_, frames, tag, false);
  return result;
}

int32_t DynamicsModule::processMono(const float* buffer, int frames, int32_t tag,
                                    bool silent) noexcept {
  // The engine is not run on silence, so its detector and gain stay where they were. A full block
  // length and tag 0 go out, whatever came in.
  if (silent) return outM_->send(nullptr, dynamics::kBlockFrames, 0, true);
  const int n = dynamics::blockFrames(frames);
  // The key is whatever keyMono stored last. A key block pushed after this call therefore acts on
  // the next "In" push, not on this one.
  engine_->processBlock(buffer, nullptr, keyed_ ? key_[0] : nullptr, nullptr, left_, nullptr,
                        gains_, n);
  return sendOut(left_, nullptr, n, tag);
}

int32_t DynamicsModule::processStereo(const float* left, const float* right, int frames,
                                      int32_t tag, bool silent) noexcept {
  if (silent) return outS_->send(nullptr, nullptr, dynamics::kBlockFrames, 0, true);
  const int n = dynamics::blockFrames(frames);
  // The output goes on in a pair the engine lends for this push.
  const PushScratch::Lease lease(scratch_);
  // The lease must outlive sendOut, since the receivers read from these buffers during the send.
  // It is released only when the function returns.
  float* const outL = lease ? lease.left() : left_;
  float* const outR = lease ? lease.right() : right_;
  engine_->processBlock(left, right, keyed_ ? key_[0] : nullptr, keyed_ ? key_[1] : nullptr,
                        outL, outR, gains_, n);
  return sendOut(outL, outR, n, tag);
}

int32_t DynamicsModule::keyMono(const float* buffer, int frames, int32_t, bool silent) noexcept {
  const int n = dynamics::blockFrames(frames);
  // Copied because the "In" push that reads it comes in a later call, when the sender may have
  // reused its buffer. A row of key_ holds 128 floats, so n must not exceed that.
  if (!silent && buffer) std::memcpy(key_[0], buffer, sizeof(float) * n);
  return 0;
}

int32_t DynamicsModule::keyStereo(const float* left, const float* right, int frames, int32_t,
                                  bool silent) noexcept {
  const int n = dynamics::blockFrames(frames);
  // Both sides are stored or neither, so the two rows stem from the same push.
  if (!silent && left && right) {
    std::memcpy(key_[0], left, sizeof(float) * n);
    std::memcpy(key_[1], right, sizeof(float) * n);
  }
  return 0;
}

// ---- the members

CompressorModule::CompressorModule(int typeId, std::string name, unsigned sampleRate,
                                   bool stereo, ModuleOwner owner)
    : DynamicsModule(typeId, std::move(name), sampleRate, stereo, owner,
                     {false,
                      false,
                      {nullptr, nullptr, nullptr, "CompressorModuleG"},
                      {"CompressorModuleA", "CompressorModuleB", "CompressorModuleC",
                       "CompressorModuleD", "CompressorModuleE", "CompressorModuleF",
                       "CompressorModuleH"},
                      "CompressorModule"}) {}

// The seventh parameter id is null because a keyed compressor creates no "RMS Time".
CompressorScModule::CompressorScModule(int typeId, std::string name, unsigned sampleRate,
                                       bool stereo, ModuleOwner owner)
    : DynamicsModule(typeId, std::move(name), sampleRate, stereo, owner,
                     {false,
                      true,
                      {"CompressorScModuleG", "CompressorScModuleH", "CompressorScModuleI",
                       "CompressorScModuleJ"},
                      {"CompressorScModuleA", "CompressorScModuleB", "CompressorScModuleC",
                       "CompressorScModuleD", "CompressorScModuleE", "CompressorScModuleF",
                       nullptr},
                      "CompressorScModule"}) {}

// Five ids are enough for Thresh, Ratio, Attack, Release and Hold, in that order.
GateModule::GateModule(int typeId, std::string name, unsigned sampleRate, bool stereo,
                       ModuleOwner owner)
    : DynamicsModule(typeId, std::move(name), sampleRate, stereo, owner,
                     {true,
                      false,
                      {nullptr, nullptr, nullptr, nullptr},
                      {"GateModuleA", "GateModuleB", "GateModuleC", "GateModuleD", "GateModuleE",
                       nullptr, nullptr},
                      "GateModule"}) {}

// The last pin id is null, as an expander has no "Gain" output to name.
GateScModule::GateScModule(int typeId, std::string name, unsigned sampleRate, bool stereo,
                           ModuleOwner owner)
    : DynamicsModule(typeId, std::move(name), sampleRate, stereo, owner,
                     {true,
                      true,
                      {"GateScModuleF", "GateScModuleG", "GateScModuleH", nullptr},
                      {"GateScModuleA", "GateScModuleB", "GateScModuleC", "GateScModuleD",
                       "GateScModuleE", nullptr, nullptr},
                      "GateScModule"}) {}
