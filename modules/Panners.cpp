/*
 * Turns a position into a left and a right gain and applies them to each sounding block. tick
 * reads the parameter and sets the target gains, and processStereo uses them, stepping a short
 * ramp sample by sample after a change. The mono input runs through the same path with one buffer
 * serving both sides.
 */
#include "modules/Panners.h"

#include "engine/kernel/Param.h"
#include "engine/kernel/Pins.h"
#include "modules/BlockKernels.h"
#include "modules/RoutingCommon.h"

#include <cfloat>
#include <utility>

using routing::blockFrames;
using routing::kBlockFrames;
using block_kernels::pan;

namespace {
// No gain computed yet.
constexpr float kUnset = FLT_MAX;

}  // namespace

APanner::APanner(int typeId, std::string name, double sampleRate, ModuleOwner owner, bool stereo)
    : ADspModule(typeId, std::move(name), static_cast<unsigned>(sampleRate), owner, true),
      leftGain_(kUnset),
      lastPosition_(kUnset) {
  if (stereo) {
    addInputPinS(new InputPinS(this, "In", StereoBinding::of<&APanner::processStereo>(this), false));
  } else {
    addInputPinM(new InputPinM(this, "In", MonoBinding::of<&APanner::processMono>(this), false));
  }
  out_ = new OutputPinS(this, "Out", false);
  addOutputPinS(out_);
  position_ = new ADspParam(this, "Position", 0.0f, 1.0f, 0.5f, false, true);
  addParam(position_);
  tick(1);
  registerSlowTick();
  setQuietTicks();
  setHelpText(stereo ? "PannerS" : "Panner");
  position_->setHelpText(stereo ? "PannerSA" : "PannerA");
}

// Ramps only from a gain that was in use: the constructor's call finds kUnset and takes the first
// gains directly. Moving from 0.5 to 0.75 takes the left gain from 0.5 to 0.25 in 20 steps of
// -0.0125.
void APanner::tick(int) {
  const float p = position_->valueAt(0);
  if (p == lastPosition_) return;
  const float old = leftGain_;
  lastPosition_ = p;
  leftGain_ = 1.0f - p;
  if (old != kUnset) {
    rampGain_ = old;
    rampStep_ = (leftGain_ - old) / static_cast<float>(kRampFrames);
    rampCount_ = kRampFrames;
  }
}

// The position "Position" sets, at once: no ramp from before the reset.
void APanner::reset() {
  // tick may start a ramp itself, so the count is cleared after it.
  tick(0);
  rampCount_ = 0;
}

int32_t APanner::processMono(const float* buffer, int frames, int32_t tag, bool silent) noexcept {
  return processStereo(buffer, buffer, frames, tag, silent);
}

int32_t APanner::processStereo(const float* left, const float* right, int frames, int32_t tag,
                               bool silent) noexcept {
  if (silent) return out_->send(nullptr, nullptr, kBlockFrames, 0, true);
  const int n = blockFrames(frames);
  float outL[kBlockFrames];
  float outR[kBlockFrames];
  if (rampCount_ <= 0) {
    pan(left, right, leftGain_, lastPosition_, outL, outR, n);
  } else {
    for (int i = 0; i < n; ++i) {
      // A ramp may end inside a block; the remaining frames hold the gain it reached, and the next
      // block takes the branch above. The count carries a ramp over blocks shorter than 20 frames.
      if (rampCount_ > 0) {
        --rampCount_;
        rampGain_ += rampStep_;
      }
      outL[i] = rampGain_ * left[i];
      outR[i] = (1.0f - rampGain_) * right[i];
    }
  }
  return out_->send(outL, outR, n, tag, false);
}

Panner::Panner(int typeId, std::string name, double sampleRate, ModuleOwner owner)
    : APanner(typeId, std::move(name), sampleRate, owner, false) {}

PannerS::PannerS(int typeId, std::string name, double sampleRate, ModuleOwner owner)
    : APanner(typeId, std::move(name), sampleRate, owner, true) {}
