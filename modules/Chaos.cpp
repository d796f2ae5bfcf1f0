/*
 * Gives the flagged parameters of a compound new random values when a trigger signal rises above a
 * threshold. The tick stores the amount, and processTrig watches the input and calls randomise,
 * which draws one number for each flagged parameter and maps it through randomValue. A latch kept
 * between blocks makes a signal that stays high fire only once.
 */
#include "modules/Chaos.h"

#include "engine/graph/CompoundModule.h"
#include "engine/kernel/ParamKinds.h"
#include "engine/kernel/Pins.h"
#include "modules/UtilityCommon.h"

#include <cmath>
#include "modules/CrtRand.h"
#include <utility>

namespace {

// The controller scale's cube root, as 10^(log10(x) / 3) (0 stays 0).
float cubeRoot(float x) {
  // Keeps log10 away from 0 and from negative input, for which it would give NaN.
  if (x <= 0.0f) return 0.0f;
  return std::pow(10.0f, std::log10(x) / 3.0f);
}

}  // namespace

Chaos::Chaos(int typeId, std::string name, double sampleRate, ModuleOwner owner)
    : ADspModule(typeId, std::move(name), static_cast<unsigned>(sampleRate), owner, true),
      ownerCompound_(owner.compound()) {
  auto* trig = new InputPinM(this, "Trig", MonoBinding::of<&Chaos::processTrig>(this), true);
  addInputPinM(trig);
  amountParam_ = new PercentParam(this, "Amount", 0.0f, 1.0f, 1.0f, true, true);
  addParam(amountParam_);
  trigLevel_ = new ADspParam(this, "TrigLvl", 0.0f, 1.0f, 0.5f, true, true);
  addParam(trigLevel_);
  setHelpText("Chaos");
  amountParam_->setHelpText("ChaosA");
  trigLevel_->setHelpText("ChaosB");
  trig->setHelpText("ChaosC");
  registerSlowTick();
}

Chaos::~Chaos() {
  if (ParamClock* clock = getParamClock()) clock->removeObserver(this);
}

void Chaos::tick(int) { amount_ = amountParam_->valueAt(0); }

// The window is laid out after the curve is undone, and the result is bent back. With curve 1, x
// 0.125 becomes 0.5; amount 0.2 spans 0.4 to 0.6, which returns as 0.064 to 0.216.
float Chaos::randomValue(float x, int curve, float amount, int r) {
  if (curve == 1) x = cubeRoot(x);
  else if (curve == 2) x = x * x * x;
  float lo = x - amount * 0.5f;
  float hi = x + amount * 0.5f;
  if (lo < 0.0f) {
    hi -= lo;
    lo = 0.0f;
  }
  // Only lo matters from here on, so hi is not corrected: x 0.9 with amount 0.4 gives 0.7 to 1.1,
  // and lo moves to 0.6.
  if (hi > 1.0f) lo -= hi - 1.0f;
  float y = lo + amount * static_cast<float>(r) / 32767.0f;
  if (curve == 1) y = y * y * y;
  else if (curve == 2) y = cubeRoot(y);
  return y;
}

void Chaos::randomise() {
  if (!ownerCompound_) return;
  const std::vector<ADspModule*>& modules = ownerCompound_->getChildren();
  for (size_t m = 0; m < modules.size(); ++m) {
    const std::vector<ADspParam*>& params = modules[m]->getParamList();
    for (size_t p = 0; p < params.size(); ++p) {
      ADspParam* param = params[p];
      if (!param->isChaosTarget()) continue;
      const int r = crtRand();
      param->setNormalized(randomValue(param->getNormalizedValue(), param->getMidiCurve(), amount_, r));
    }
  }
}

int32_t Chaos::processTrig(const float* buffer, int frames, int32_t tag, bool silent) noexcept {
  if (silent || frames == 0 || !buffer) return tag;
  const int n = utility::blockFrames(frames);
  // A latched block only looks for a release and then returns, so a new trigger can fire from the
  // next block at the earliest.
  if (triggerLatch_) {
    for (int i = 0; i < n; ++i)
      if (buffer[i] <= trigLevel_->valueAt(i)) triggerLatch_ = false;
    return 0;
  }
  for (int i = 0; i < n; ++i) {
    if (buffer[i] > trigLevel_->valueAt(i)) {
      triggerLatch_ = true;
      randomise();
      break;
    }
  }
  return 0;
}
