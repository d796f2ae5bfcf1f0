/*
 * Bends each sample through a rational curve and sends the result on at once. tick() turns
 * "Amount" and "Type" into the drive k_, and the mono or stereo input handler applies shape() with
 * that drive to every sample of a block. No sample history is kept, so the channels and blocks do
 * not affect each other.
 */
#include "modules/Saturation.h"

#include "engine/graph/CompoundModule.h"
#include "engine/kernel/ParamKinds.h"
#include "engine/kernel/Pins.h"
#include "modules/DynamicsCommon.h"

#include <cmath>
#include <utility>

namespace {

const char* const kTypes[] = {"A", "B"};

}  // namespace

Saturate::Saturate(int typeId, std::string name, double sampleRate, bool stereo,
                   ModuleOwner owner)
    : ADspModule(typeId, std::move(name), static_cast<unsigned>(sampleRate), owner, true),
      stereo_(stereo) {
  if (stereo_) {
    addInputPinS(
        new InputPinS(this, "In", StereoBinding::of<&Saturate::processStereo>(this), false));
    outS_ = new OutputPinS(this, "Out", false);
    addOutputPinS(outS_);
  } else {
    addInputPinM(new InputPinM(this, "In", MonoBinding::of<&Saturate::processMono>(this), false));
    outM_ = new OutputPinM(this, "Out", false);
    addOutputPinM(outM_);
  }
  amount_ = new ADspParam(this, "Amount", 0.0f, 0.999f, 0.0f, false, true);
  addParam(amount_);
  type_ = new EnumParam(this, "Type", kTypes, 2, false);
  addParam(type_);
  registerSlowTick();
  setHelpText("Saturate");
  amount_->setHelpText("SaturateA");
  type_->setHelpText("SaturateB");
}

void Saturate::tick(int) {
  const float a = amount_->valueAt(0);
  const int type = type_->getSelectedIndex();
  // amountUsed_ starts at -1, below the range of "Amount", so the first tick gets past this test.
  if (a == amountUsed_ && type == typeUsed_) return;
  amountUsed_ = a;
  typeUsed_ = type;
  // An amount of 0.5 gives a drive of 10 for "A" and 40 for "B". The parameter's upper limit of
  // 0.999 keeps the divisor above zero.
  k_ = a * (type == 1 ? 40.0f : 10.0f) / (1.0f - a);
}

float Saturate::shape(float x, float k, int type) noexcept {
  const float mag = std::fabs(x);
  // With k = 10, an input of 0.5 gives 3 / 3.5, about 0.857, here and 5.5 / 6, about 0.917, in the
  // other curve. Near zero this curve has a gain close to 1, while the other amplifies by 1 + k.
  // With k = 0 both return x.
  if (type == 1) {
    const float t = k * mag;
    return x * (1.0f + t) / (1.0f + mag * t);
  }
  return (1.0f + k) * x / (1.0f + k * mag);
}

int32_t Saturate::processMono(const float* buffer, int frames, int32_t tag,
                              bool silent) noexcept {
  // Silence is passed on without touching the curve, since zero maps to zero for either type.
  if (silent) return outM_->send(nullptr, dynamics::kBlockFrames, 0, true);
  const int n = dynamics::blockFrames(frames);
  const int type = type_->getSelectedIndex();
  for (int i = 0; i < n; ++i) left_[i] = shape(buffer[i], k_, type);
  return outM_->send(n ? left_ : nullptr, n, tag, false);
}

int32_t Saturate::processStereo(const float* left, const float* right, int frames, int32_t tag,
                                bool silent) noexcept {
  if (silent) return outS_->send(nullptr, nullptr, dynamics::kBlockFrames, 0, true);
  const int n = dynamics::blockFrames(frames);
  const int type = type_->getSelectedIndex();
  for (int i = 0; i < n; ++i) {
    left_[i] = shape(left[i], k_, type);
    right_[i] = shape(right[i], k_, type);
  }
  return outS_->send(n ? left_ : nullptr, n ? right_ : nullptr, n, tag, false);
}
