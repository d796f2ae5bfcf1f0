/*
 * Filters mono or stereo blocks with one second-order section whose coefficients come from
 * frequency, gain and, for the peak, Q. tick compares the parameters with cached values and calls
 * computeCoefficients on a change; the process methods then use the result for whole blocks. Both
 * channels share the coefficients but keep their own history of two inputs and two outputs. When
 * the coefficients amount to the identity, blocks are sent on without filtering and only the
 * history is updated.
 */
#include "modules/Equalisers.h"

#include "engine/graph/CompoundModule.h"
#include "engine/kernel/ParamKinds.h"
#include "engine/kernel/Pins.h"
#include "modules/DynamicsCommon.h"

#include <cmath>
#include <utility>

namespace {

// The constructor has already reduced the kind to one of three values, so the default case is the
// peak.
const char* helpTextFor(int kind) {
  switch (kind) {
    case EqFilter::LowShelf: return "EqFilter1";
    case EqFilter::HighShelf: return "EqFilter2";
    default: return "EqFilter3";
  }
}

}  // namespace

// A kind other than LowShelf or HighShelf becomes Peak. Only the pins of the chosen layout are
// made, so the other output pointer stays null and only the matching process method is bound.
EqFilter::EqFilter(int typeId, std::string name, float sampleRate, bool stereo, int kind,
                   ModuleOwner owner)
    : ADspModule(typeId, std::move(name), static_cast<unsigned>(sampleRate), owner, true),
      kind_(kind == LowShelf || kind == HighShelf ? kind : Peak),
      stereo_(stereo) {
  // 0 Hz lies below the 20 Hz that "Freq" starts at, so the first tick sees a change and computes
  // the coefficients.
  freqHz_ = 0.0f;
  gainDb_ = 0.0f;
  qValue_ = 1.0f;
  if (stereo_) {
    addInputPinS(
        new InputPinS(this, "In", StereoBinding::of<&EqFilter::processStereo>(this), false));
    outS_ = new OutputPinS(this, "Out", false);
    addOutputPinS(outS_);
  } else {
    addInputPinM(new InputPinM(this, "In", MonoBinding::of<&EqFilter::processMono>(this), false));
    outM_ = new OutputPinM(this, "Out", false);
    addOutputPinM(outM_);
  }
  setHelpText(helpTextFor(kind_));

  freq_ = new FreqParam(this, "Freq", 20.0f, 20000.0f, 1000.0f, false, true);
  addParam(freq_);
  freq_->setHelpText("EqFilterA");
  gain_ = new VolParam(this, "Gain", -24.0f, 24.0f, 0.0f, false, true);
  addParam(gain_);
  gain_->setHelpText("EqFilterB");
  if (kind_ == Peak) {
    q_ = new ADspParam(this, "Q", 0.1f, 50.0f, 1.0f, false, true);
    addParam(q_);
    q_->setRange(0.1f, 10.0f);
    q_->setHelpText("EqFilterC");
  }

  tick(0);
  reset();
  registerSlowTick();
  setQuietTicks();
}

void EqFilter::tick(int) {
  bool changed = false;
  const float freq = freq_->valueAt(0);
  if (freq != freqHz_) {
    freqHz_ = freq;
    changed = true;
  }
  const float gain = gain_->valueAt(0);
  if (gain != gainDb_) {
    gainDb_ = gain;
    changed = true;
  }
  // q_ exists only for the peak; the shelves leave it null and never use qValue_.
  if (q_) {
    const float q = q_->valueAt(0);
    if (q != qValue_) {
      qValue_ = q;
      changed = true;
    }
  }
  if (changed) computeCoefficients();
}

// tick recomputes only when a parameter moved, but the coefficients also depend on the sample
// rate. Recomputing here brings in a new rate even if no parameter changed.
void EqFilter::reset() {
  left_ = State{};
  right_ = State{};
  computeCoefficients();
}

void EqFilter::silenced() {
  left_ = State{};
  right_ = State{};
}

void EqFilter::getCoefficients(float out[5]) const {
  out[0] = a1_;
  out[1] = a2_;
  out[2] = b0_;
  out[3] = b1_;
  out[4] = b2_;
}

void EqFilter::computeCoefficients() noexcept {
  constexpr double kTwoPi = 6.283185307179586;
  const double sr = static_cast<double>(static_cast<unsigned>(getSampleRate()));
  // Beyond Nyquist the bell's bandwidth term turns negative and its poles leave the unit
  // circle, so the corner is held at Nyquist.
  const double w = std::min(double(freqHz_) * kTwoPi / sr, kTwoPi * 0.5);
  const double c = std::cos(w);
  const double s = std::sin(w);
  // The square root of the linear gain, since the formulas apply A twice: +24 dB gives A = 3.98,
  // and the peak reaches A * A = 15.85 at its centre.
  const double A = std::pow(10.0, double(gainDb_) / 40.0);

  if (kind_ == Peak) {
    const double alpha = s / (2.0 * double(qValue_));
    const double a0 = 1.0 + alpha / A;
    a1_ = static_cast<float>(-2.0 * c / a0);
    a2_ = static_cast<float>((1.0 - alpha / A) / a0);
    b0_ = static_cast<float>((1.0 + alpha * A) / a0);
    b1_ = a1_;
    b2_ = static_cast<float>((1.0 - alpha * A) / a0);
    // Compared after rounding to float, so a gain very close to 0 dB can count as flat too.
    flat_ = b0_ == 1.0f && b1_ == a1_ && b2_ == a2_;
    return;
  }

  // The expression under the root reduces to 2A, so beta is sqrt(2A), which is the shelf slope of
  // 1. It stays positive for every gain.
  const double beta = std::sqrt((A * A + 1.0) - (A - 1.0) * (A - 1.0));
  const double B = s * beta;
  if (kind_ == LowShelf) {
    const double a0 = (A + 1.0) + (A - 1.0) * c + B;
    a1_ = static_cast<float>(-2.0 * ((A - 1.0) + (A + 1.0) * c) / a0);
    a2_ = static_cast<float>(((A + 1.0) + (A - 1.0) * c - B) / a0);
    b0_ = static_cast<float>(A * ((A + 1.0) - (A - 1.0) * c + B) / a0);
    b1_ = static_cast<float>(2.0 * A * ((A - 1.0) - (A + 1.0) * c) / a0);
    b2_ = static_cast<float>(A * ((A + 1.0) - (A - 1.0) * c - B) / a0);
  } else {
    // The low shelf's formulas with the sign of each cosine term turned, which mirrors the
    // response in frequency.
    const double a0 = (A + 1.0) - (A - 1.0) * c + B;
    a1_ = static_cast<float>(2.0 * ((A - 1.0) - (A + 1.0) * c) / a0);
    a2_ = static_cast<float>(((A + 1.0) - (A - 1.0) * c - B) / a0);
    b0_ = static_cast<float>(A * ((A + 1.0) + (A - 1.0) * c + B) / a0);
    b1_ = static_cast<float>(-2.0 * A * ((A - 1.0) + (A + 1.0) * c) / a0);
    b2_ = static_cast<float>(A * ((A + 1.0) + (A - 1.0) * c - B) / a0);
  }
  // The numerator equals the denominator: the response is 1 at every frequency.
  flat_ = b0_ == 1.0f && b1_ == a1_ && b2_ == a2_;
}

inline float EqFilter::run(State& st, float x) const noexcept {
  const double y = double(b0_) * x + double(b1_) * st.x1 + double(b2_) * st.x2 -
                   double(a1_) * st.y1 - double(a2_) * st.y2;
  // The guard enters y1 and so the feedback, which keeps a decaying tail from ending in slow
  // denormal numbers.
  const float out = static_cast<float>(y) + dynamics::kDenormalGuard;
  st.y2 = st.y1;
  st.y1 = out;
  st.x2 = st.x1;
  st.x1 = x;
  return out;
}

// The identity's state after a block: its outputs are its inputs.
inline void EqFilter::passThrough(State& st, const float* x, int n) noexcept {
  if (n <= 0) return;
  // x2 has to be set before x1 is overwritten: with a block of one sample it takes the old x1. The
  // outputs then copy the inputs, so run can continue from a matching history once the gain leaves
  // 0 dB.
  st.x2 = n >= 2 ? x[n - 2] : st.x1;
  st.x1 = x[n - 1];
  st.y2 = st.x2;
  st.y1 = st.x1;
}

int32_t EqFilter::processMono(const float* buffer, int frames, int32_t tag,
                              bool silent) noexcept {
  if (silent) return outM_->send(nullptr, dynamics::kBlockFrames, 0, true);
  if (frames <= 0) return outM_->send(nullptr, 0, tag, false);
  const int n = dynamics::blockFrames(frames);
  if (flat_) {
    // The caller's own buffer is sent on without a copy; outLeft_ is not written.
    passThrough(left_, buffer, n);
    return outM_->send(buffer, n, tag, false);
  }
  for (int i = 0; i < n; ++i) outLeft_[i] = run(left_, buffer[i]);
  return outM_->send(outLeft_, n, tag, false);
}

int32_t EqFilter::processStereo(const float* left, const float* right, int frames, int32_t tag,
                                bool silent) noexcept {
  if (silent) return outS_->send(nullptr, nullptr, dynamics::kBlockFrames, 0, true);
  if (frames <= 0) return outS_->send(nullptr, nullptr, 0, tag, false);
  const int n = dynamics::blockFrames(frames);
  if (flat_) {
    passThrough(left_, left, n);
    passThrough(right_, right, n);
    return outS_->send(left, right, n, tag, false);
  }
  // The channels never mix: each sample passes through its own State.
  for (int i = 0; i < n; ++i) {
    outLeft_[i] = run(left_, left[i]);
    outRight_[i] = run(right_, right[i]);
  }
  return outS_->send(outLeft_, outRight_, n, tag, false);
}
