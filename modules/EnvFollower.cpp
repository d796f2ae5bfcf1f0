#include "modules/EnvFollower.h"

#include "engine/kernel/ParamKinds.h"
#include "engine/kernel/Pins.h"
#include "modules/RoutingCommon.h"

#include <algorithm>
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

void EnvFollower::silenced() { envelope_ = 0.0f; }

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
  const float attack = attackCoef_, release = releaseCoef_;
  const float attackRest = 1.0f - attack, releaseRest = 1.0f - release;
  auto next = [&](float e, float x) {
    // Both candidates side by side: the comparison is off the path from one sample's
    // envelope to the next.
    const float up = e * attack + x * attackRest;
    const float down = e * release + x * releaseRest;
    return (x > e ? up : down) + kDenormalGuard;
  };
  // A constant input the envelope has settled on keeps it, sample after sample (a held
  // gate, silence at the floor).
  const float first = n > 0 ? std::fabs(buffer[0]) : 0.0f;
  int differing = 0;  // counted without an early exit, so the scan is a vector loop
  for (int i = 1; i < n; ++i) differing += std::fabs(buffer[i]) != first;
  if (n > 0 && differing == 0 && next(env, first) == env) {
    std::fill(out, out + n, gainValue_ * env);
  } else {
    for (int i = 0; i < n; ++i) {
      env = next(env, std::fabs(buffer[i]));
      out[i] = gainValue_ * env;
    }
  }
  envelope_ = env;
  return output_->send(out, n, tag, false);
}
