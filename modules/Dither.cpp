/*
 * Adds random noise to a stereo signal and rounds it to 16-bit steps, inside a module that offers
 * the mode as a parameter. Each frame goes from processFrame to processChannel, which makes the
 * noise, limits the sum and hands it to quantise. The mode is taken over on the slow tick, so
 * process works with whatever tick applied last. The channels draw their noise in turn, left
 * first, and have a shaping filter each.
 */
#include "modules/Dither.h"

#include "engine/graph/CompoundModule.h"
#include "engine/kernel/ParamKinds.h"
#include "engine/kernel/Pins.h"
#include "modules/CrtRand.h"
#include "modules/DynamicsCommon.h"

#include <utility>

namespace {

// The order must follow Dither::Mode, because the selected index goes to setMode unchanged.
const char* const kModes[] = {"OFF", "NORMAL", "SHAPED"};
constexpr float kTwoPowMinus31 = 4.656612873077393e-10f;

}  // namespace

// ---- Dither

Dither::Dither(float sampleRate, int mode)
    : leftShaper_(Filt::Chebyshev, Filt::HighPass, 2, sampleRate),
      rightShaper_(Filt::Chebyshev, Filt::HighPass, 2, sampleRate) {
  for (Filt* f : {&leftShaper_, &rightShaper_}) {
    f->setFrequency(19500.0f);
    f->setRipple(-0.1f);
  }
  setSampleRate(sampleRate);
  setMode(mode);
  // setSampleRate and setMode return early on a value equal to the initial 0 Hz or Off; this call
  // fills the constants in every case.
  updateConstants();
}

void Dither::setSampleRate(float hz) noexcept {
  if (hz == sampleRate_) return;
  sampleRate_ = hz;
  for (Filt* f : {&leftShaper_, &rightShaper_}) {
    f->setSampleRate(hz);
    f->reset();
  }
  updateConstants();
}

void Dither::clearShapers() noexcept {
  leftShaper_.reset();
  rightShaper_.reset();
}

void Dither::updateConstants() noexcept {
  leftShaper_.setSampleRate(sampleRate_);
  rightShaper_.setSampleRate(sampleRate_);
  wordLength_ = 16;
  fullScale_ = static_cast<float>(1 << (wordLength_ - 1));
  step_ = 1.0f / fullScale_;
  int bits = 0;
  for (int x = kCrtRandMax; x != 0; x >>= 1) ++bits;
  // Brings the generator's range to 17 bits: a maximum of 32767 has 15 bits and gives a shift of
  // 2. After the factor 2^-31 the plain noise stays below 2^-14, which is two steps of 1/32768.
  noiseShift_ = 17 - bits;
}

void Dither::setMode(int mode) noexcept {
  if (mode == mode_) return;
  mode_ = mode;
  updateConstants();
}

float Dither::processChannel(float in, Filt& shaper) noexcept {
  float noise = static_cast<float>(crtRand() << noiseShift_) * kTwoPowMinus31;
  if (mode_ == Shaped) {
    float s = noise;
    shaper.processSample2(s);
    noise = 3.2f * s + 0.2f * noise;
  }
  float v = in + noise;
  // Limiting comes before quantise to keep its integer conversion in range: at 1.0 the doubled
  // count is 65536.
  if (v > 1.0f) v = 1.0f;
  else if (v < -1.0f) v = -1.0f;
  else if (v != v) v = 0.0f;  // NaN would make the integer conversion undefined
  return quantise(v);
}

float Dither::quantise(float v) const noexcept {
  // Twice the grid, truncated; an odd count lies at or beyond the half step and moves
  // away from zero, so halves round away from zero.
  const float h = v * fullScale_ * 2.0f;
  int k = static_cast<int>(h);
  // For 1.5 steps h is 3, which is odd, so k becomes 4 and the result is 2 steps; 1.4 steps
  // truncate to k = 2 and give 1.
  if (k & 1) k += v >= 0.0f ? 1 : -1;
  return static_cast<float>(k) * step_ * 0.5f;
}

void Dither::processFrame(float inLeft, float inRight, float& outLeft, float& outRight) noexcept {
  if (mode_ == Off) {
    outLeft = inLeft;
    outRight = inRight;
    return;
  }
  outLeft = processChannel(inLeft, leftShaper_);
  outRight = processChannel(inRight, rightShaper_);
}

// ---- DitherModule

DitherModule::DitherModule(int typeId, std::string name, float sampleRate, ModuleOwner owner)
    : ADspModule(typeId, std::move(name), static_cast<unsigned>(sampleRate), owner, true),
      dither_(static_cast<float>(getSampleRate()), Dither::Off) {
  addInputPinS(new InputPinS(this, "In", StereoBinding::of<&DitherModule::process>(this), false));
  out_ = new OutputPinS(this, "Out", false);
  addOutputPinS(out_);
  type_ = new EnumParam(this, "Type", kModes, 3, false);
  addParam(type_);
  // dither_ starts as Off because "Type" does not exist yet when it is built; this brings it to
  // the parameter's value.
  dither_.setMode(type_->getSelectedIndex());
  registerSlowTick();
  setHelpText("DitherModule");
  type_->setHelpText("DitherModuleA");
}

void DitherModule::tick(int) {
  const int mode = type_->getSelectedIndex();
  if (mode != dither_.getMode()) dither_.setMode(mode);
}

void DitherModule::reset() { dither_.clearShapers(); }

// The qualified call runs this class's reset even where a subclass overrides it.
void DitherModule::silenced() { DitherModule::reset(); }

int32_t DitherModule::process(const float* left, const float* right, int frames, int32_t tag,
                              bool silent) noexcept {
  if (silent) return out_->send(nullptr, nullptr, dynamics::kBlockFrames, 0, true);
  if (frames <= 0) return out_->send(nullptr, nullptr, 0, tag, false);
  const int n = dynamics::blockFrames(frames);
  for (int i = 0; i < n; ++i) dither_.processFrame(left[i], right[i], left_[i], right_[i]);
  return out_->send(left_, right_, n, tag, false);
}
