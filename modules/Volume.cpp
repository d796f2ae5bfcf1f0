/*
 * Applies a decibel volume to audio blocks in a mono module, a stereo module and one with twelve
 * stereo pairs. Control runs through tick, which reads the parameters and, on a change, computes a
 * linear gain and starts a ramp in GainRamp. Audio runs through process, which scales a pushed
 * block with that ramp and sends it on. The gain starts as the kUnset marker, so a tick has to
 * come before the first block; the constructors see to that through finishVolume.
 */
#include "modules/Volume.h"
#include "engine/kernel/Blocks.h"

#include "engine/graph/CompoundModule.h"
#include "engine/kernel/EngineRoot.h"
#include "engine/kernel/ParamKinds.h"
#include "engine/kernel/Pins.h"
#include "modules/BlockKernels.h"
#include "modules/DynamicsCommon.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

using blocks::kBlock;
using block_kernels::scaleBlock;

VolParam* makeVol(ADspModule* owner) {
  auto* vol = new VolParam(owner, "Vol", -100.0f, 100.0f, 0.0f, false, true);
  return vol;
}

// The end of every volume constructor: "Vol" held to +-30 dB, help texts, first gain.
void finishVolume(ADspModule& module, ADspParam& vol) {
  vol.setRange(-30.0f, 30.0f);
  module.setHelpText("Volume");
  vol.setHelpText("VolumeA");
  // Replaces the kUnset gain before audio can arrive. This runs the tick of the class being
  // constructed, so its parameters must already exist when finishVolume is called.
  module.tick(1);
  module.registerSlowTick();
  module.setQuietTicks();
}

// Ramps to a new "Vol" value; nothing while it stays.
void followVol(const ADspParam& vol, float& lastDb, GainRamp& ramp) {
  const float v = vol.valueAt(0);
  if (v == lastDb) return;
  lastDb = v;
  ramp.change(static_cast<float>(dynamics::dbToGain(v)));
}

}  // namespace

// ---- GainRamp

void GainRamp::change(float target) {
  const float old = gain;
  gain = target;
  // kUnset is FLT_MAX, and a ramp from there would be an enormous burst, so the first gain applies
  // at once.
  if (old == kUnset) return;
  rampGain = old;
  // From gain 1.0 to 0.5 the step is -0.5 / 20 = -0.025.
  rampStep = (target - old) / static_cast<float>(kRampFrames);
  rampCount = kRampFrames;
}

void GainRamp::apply(const float* in, float* out, int frames) noexcept {
  if (rampCount <= 0) {
    scaleBlock(in, out, gain, frames);
    return;
  }
  for (int i = 0; i < frames; ++i) {
    // The step is added before the sample is scaled, so the 20th frame already has the target. The
    // count carries over between calls: a block of 8 frames leaves 12 for the next.
    if (rampCount > 0) {
      --rampCount;
      rampGain += rampStep;
    }
    out[i] = in[i] * rampGain;
  }
}

void GainRamp::apply(const float* inL, const float* inR, float* outL, float* outR,
                     int frames) noexcept {
  if (rampCount <= 0) {
    scaleBlock(inL, inR, outL, outR, gain, frames);
    return;
  }
  for (int i = 0; i < frames; ++i) {
    if (rampCount > 0) {
      --rampCount;
      rampGain += rampStep;
    }
    outL[i] = inL[i] * rampGain;
    outR[i] = inR[i] * rampGain;
  }
}

// ---- Volume

Volume::Volume(int typeId, std::string name, double sampleRate, CompoundModule* owner)
    : ADspModule(typeId, std::move(name), static_cast<unsigned>(sampleRate), owner, true) {
  vol_ = makeVol(this);
  out_ = new OutputPinM(this, "Out", false);
  in_ = new InputPinM(this, "In", MonoBinding::of<&Volume::process>(this), false);
  addInputPinM(in_);
  addOutputPinM(out_);
  addParam(vol_);
  finishVolume(*this, *vol_);
}

void Volume::tick(int) { followVol(*vol_, lastDb_, ramp_); }

// The gain "Vol" sets, at once: no ramp from before the reset.
void Volume::reset() {
  followVol(*vol_, lastDb_, ramp_);
  // followVol may just have started a ramp, so the count is cleared after it, not before.
  ramp_.rampCount = 0;
}

int32_t Volume::process(const float* buffer, int frames, int32_t tag, bool silent) noexcept {
  // Silence skips the ramp, so an unfinished one waits and goes on with the next sounding block.
  if (silent) return out_->send(nullptr, kBlock, 0, true);
  frames = std::min(frames, kBlock);
  if (buffer) ramp_.apply(buffer, buffer_, frames);
  return out_->send(buffer_, frames, tag, false);
}

// ---- VolumeSt

VolumeSt::VolumeSt(int typeId, std::string name, double sampleRate, CompoundModule* owner)
    : ADspModule(typeId, std::move(name), static_cast<unsigned>(sampleRate), owner, true) {
  in_ = new InputPinS(this, "In", StereoBinding::of<&VolumeSt::process>(this), false);
  out_ = new OutputPinS(this, "Out", false);
  vol_ = makeVol(this);
  addInputPinS(in_);
  addOutputPinS(out_);
  addParam(vol_);
  if (EngineRoot* root = getEngineRoot()) scratch_ = &root->getPushScratch();
  finishVolume(*this, *vol_);
}

void VolumeSt::tick(int) { followVol(*vol_, lastDb_, ramp_); }

void VolumeSt::reset() {
  followVol(*vol_, lastDb_, ramp_);
  ramp_.rampCount = 0;
}

int32_t VolumeSt::process(const float* left, const float* right, int frames, int32_t tag,
                          bool silent) noexcept {
  if (silent) return out_->send(nullptr, nullptr, kBlock, 0, true);
  frames = std::min(frames, kBlock);
  // At unity the product is the input itself (under flush-to-zero no arithmetic makes a
  // denormal for denormals-are-zero to change), so the input goes on as it is.
  if (left && right && ramp_.rampCount <= 0 && ramp_.gain == 1.0f)
    return out_->send(left, right, frames, tag, false);
  if (!left || !right) return out_->send(left_, right_, frames, tag, false);
  // The scaled copy goes out in a pair the engine lends for this push.
  const PushScratch::Lease lease(scratch_);
  float* const outL = lease ? lease.left() : left_;
  float* const outR = lease ? lease.right() : right_;
  ramp_.apply(left, right, outL, outR, frames);
  // The lease lives until this function returns, so the lent blocks stay reserved during the send.
  return out_->send(outL, outR, frames, tag, false);
}

// ---- Volume12St

Volume12St::Volume12St(int typeId, std::string name, double sampleRate, CompoundModule* owner)
    : ADspModule(typeId, std::move(name), static_cast<unsigned>(sampleRate), owner, true) {
  for (int k = 0; k < kPairs; ++k) {
    // Each slot pairs this module with an index, which lets one process method serve twelve inputs
    // and still know which of them pushed.
    slots_[static_cast<size_t>(k)] = {this, k};
    in_[static_cast<size_t>(k)] =
        new InputPinS(this, "In " + std::to_string(k + 1),
                      stereoSlotBinding<&Volume12St::process>(&slots_[static_cast<size_t>(k)]), false);
    addInputPinS(in_[static_cast<size_t>(k)]);
  }
  for (int k = 0; k < kPairs; ++k) {
    out_[static_cast<size_t>(k)] = new OutputPinS(this, "Out " + std::to_string(k + 1), false);
    addOutputPinS(out_[static_cast<size_t>(k)]);
  }
  vol_ = makeVol(this);
  addParam(vol_);
  absVol_ = new ADspParam(this, "AbsVol", 0.0f, 1.0f, 1.0f, false, true);
  addParam(absVol_);
  finishVolume(*this, *vol_);
}

void Volume12St::startRamp(float old) {
  for (GainRamp& ramp : ramps_) {
    ramp.gain = old;
    ramp.change(gain_);
  }
}

void Volume12St::tick(int) {
  const float old = gain_;
  const float v = vol_->valueAt(0);
  // Vol and AbsVol mirror each other, and Vol wins if both moved. gain_ and lastDb_ are updated
  // along with the write to the other parameter, so that the next tick need not take that write
  // for a new change.
  if (v != lastDb_) {
    lastDb_ = v;
    gain_ = static_cast<float>(dynamics::dbToGain(v));
    absVol_->setValue(gain_, NotifyCode::ValueChanged);
  } else {
    const float a = absVol_->valueAt(0);
    // With nothing changed, returning here keeps a running ramp from being restarted.
    if (a == gain_) return;
    gain_ = a;
    lastDb_ = static_cast<float>(dynamics::gainToDb(a));
    vol_->setValue(lastDb_, NotifyCode::ValueChanged);
    // "Vol" may hold the value inside its range; the next tick reads it back.
  }
  startRamp(old);
}

void Volume12St::reset() {
  tick(0);
  for (GainRamp& ramp : ramps_) {
    ramp.gain = gain_;
    ramp.rampCount = 0;
  }
}

void Volume12St::propagateFlag(ADspConnectable* input, bool muted) {
  // A mute reaches only the output with the same index: In 3 affects Out 3.
  for (int k = 0; k < kPairs; ++k)
    if (in_[static_cast<size_t>(k)] == input) out_[static_cast<size_t>(k)]->propagateFlag(muted);
}

int32_t Volume12St::process(int pair, const float* left, const float* right, int frames,
                            int32_t tag, bool silent) noexcept {
  OutputPinS* out = out_[static_cast<size_t>(pair)];
  if (silent) return out->send(nullptr, nullptr, kBlock, 0, true);
  GainRamp& ramp = ramps_[static_cast<size_t>(pair)];
  // At zero gain the block goes out as silent, but only after the ramp has run out, so a fade to
  // zero is still heard.
  if (ramp.rampCount <= 0 && gain_ == 0.0f) return out->send(nullptr, nullptr, frames, tag, true);
  frames = std::min(frames, kBlock);
  if (left && right) ramp.apply(left, right, left_, right_, frames);
  return out->send(left_, right_, frames, tag, false);
}
