#include "modules/EnvFollower.h"

#include "engine/kernel/ParamKinds.h"
#include "engine/kernel/Pins.h"
#include "modules/RoutingCommon.h"

#include <cfloat>
#include <cmath>
#include <utility>

using routing::blockFrames;
using routing::kBlockFrames;
using routing::kDenormalGuard;

EnvFollower::EnvFollower(int typeId, std::string name, double sampleRate, ModuleOwner owner)
    : ADspModule(typeId, std::move(name), static_cast<unsigned>(sampleRate), owner, true) {
  input_ = new InputPinM(this, "In", MonoBinding::of<&EnvFollower::process>(this), false);
  addInputPinM(input_);
  output_ = new OutputPinM(this, "Out", false);
  addOutputPinM(output_);
  attack_ = new TimeParam(this, "Attack", 0.1f, 2000.0f, 10.0f, false, true);
  addParam(attack_);
  release_ = new TimeParam(this, "Release", 0.1f, 2000.0f, 100.0f, false, true);
  addParam(release_);
  gain_ = new ADspParam(this, "Gain", 0.0f, FLT_MAX, 1.0f, false, true);
  addParam(gain_);
  gain_->setRange(0.01f, 100.0f);
  attack_->setHelpText("EnvFollowerA");
  release_->setHelpText("EnvFollowerB");
  gain_->setHelpText("EnvFollowerC");
  setHelpText("EnvFollower");
  envelope_ = 0.0f;
  attackMs_ = releaseMs_ = -1.0f;
  tick(1);
  registerSlowTick();
}

void EnvFollower::reset() {
  envelope_ = 0.0f;
  attackMs_ = releaseMs_ = -1.0f;
  tick(1);
}

namespace {
// Per-sample coefficient of a one-pole smoother with the time constant ms.
float smootherCoefficient(float ms, double sampleRate) {
  return static_cast<float>(std::exp(-1000.0 / (static_cast<double>(ms) * sampleRate)));
}
}  // namespace

void EnvFollower::tick(int) {
  const float a = attack_->valueAt(0);
  if (a != attackMs_) {
    attackMs_ = a;
    attackCoef_ = smootherCoefficient(a, getSampleRate());
  }
  const float r = release_->valueAt(0);
  if (r != releaseMs_) {
    releaseMs_ = r;
    releaseCoef_ = smootherCoefficient(r, getSampleRate());
  }
  gainValue_ = gain_->valueAt(0);
}

int32_t EnvFollower::process(const float* buffer, int frames, int32_t tag, bool silent) noexcept {
  if (silent) return output_->send(nullptr, kBlockFrames, 0, true);
  const int n = blockFrames(frames);
  float out[kBlockFrames];
  float env = envelope_;
  for (int i = 0; i < n; ++i) {
    const float x = std::fabs(buffer[i]);
    const float c = x > env ? attackCoef_ : releaseCoef_;
    env = env * c + x * (1.0f - c) + kDenormalGuard;
    out[i] = gainValue_ * env;
  }
  envelope_ = env;
  return output_->send(out, n, tag, false);
}
