/*
 * Quantizes mono or stereo blocks to a grid set by the "Bits" parameter. tick() turns the
 * parameter into scale_ and invScale_, crush() uses both for one sample, and the process methods
 * fill left_ and right_ with the results and send those buffers on. The constructor calls tick()
 * itself, so the grid matches "Bits" before the first block.
 */
#include "modules/BitCrusher.h"

#include "engine/graph/CompoundModule.h"
#include "engine/kernel/ParamKinds.h"
#include "engine/kernel/Pins.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

BitCrusher::BitCrusher(int typeId, std::string name, bool stereo, double sampleRate,
                       CompoundModule* owner)
    : ADspModule(typeId, std::move(name), static_cast<unsigned>(sampleRate), owner, true) {
  if (stereo) {
    stereoIn_ = new InputPinS(this, "In", StereoBinding::of<&BitCrusher::processStereo>(this), false);
    addInputPinS(stereoIn_);
    stereoOut_ = new OutputPinS(this, "Out", false);
    addOutputPinS(stereoOut_);
  } else {
    monoIn_ = new InputPinM(this, "In", MonoBinding::of<&BitCrusher::processMono>(this), false);
    addInputPinM(monoIn_);
    monoOut_ = new OutputPinM(this, "Out", false);
    addOutputPinM(monoOut_);
  }
  bits_ = new IntegerParam(this, "Bits", 1.0f, 16.0f, 8.0f, false, true);
  addParam(bits_);
  bitCount_ = 0;
  tick(0);
  registerSlowTick();
  setHelpText("BitCrusher");
  bits_->setHelpText("BitCrusherA");
}

void BitCrusher::tick(int) {
  // 8 bits give a scale of 128 and steps of 1/128; 1 bit gives a scale of 1, which leaves whole
  // numbers.
  bitCount_ = static_cast<int>(std::trunc(bits_->valueAt(0)));
  scale_ = static_cast<float>(std::pow(2.0, bitCount_ - 1));
  invScale_ = 1.0f / scale_;
}

float BitCrusher::crush(float x) const noexcept {
  // Twice the scaled value, truncated, then an odd result moved away from zero: rounding
  // to the nearest step with halves away from zero. Far outside the grid's range the
  // value is held at the integer limits.
  const double b = std::clamp(static_cast<double>(x) * scale_ * 2.0, static_cast<double>(INT_MIN),
                              static_cast<double>(INT_MAX));
  // With 8 bits, 0.1 becomes 25.6, is truncated to 25, moved to 26 and comes back as 13/128; 0.3
  // becomes 76, stays there and gives 38/128.
  int32_t c = static_cast<int32_t>(b);
  if (c & 1) {
    // INT_MAX is odd, so a value held at that limit gets here and must not be incremented, which
    // would overflow.
    if (x >= 0.0f && c < INT_MAX) ++c;
    else if (x < 0.0f && c > INT_MIN) --c;
  }
  return static_cast<float>(static_cast<double>(c) * invScale_ * 0.5);
}

int32_t BitCrusher::processMono(const float* buffer, int frames, int32_t tag, bool silent) noexcept {
  if (silent) return monoOut_->send(nullptr, kBlockFrames, 0, true);
  // left_ holds kBlockFrames samples; frames beyond that are dropped.
  frames = std::min(frames, kBlockFrames);
  for (int i = 0; buffer && i < frames; ++i) left_[i] = crush(buffer[i]);
  return monoOut_->send(left_, frames, tag, false);
}

int32_t BitCrusher::processStereo(const float* left, const float* right, int frames, int32_t tag,
                                  bool silent) noexcept {
  if (silent) return stereoOut_->send(nullptr, nullptr, kBlockFrames, 0, true);
  frames = std::min(frames, kBlockFrames);
  for (int i = 0; left && right && i < frames; ++i) {
    left_[i] = crush(left[i]);
    right_[i] = crush(right[i]);
  }
  return stereoOut_->send(left_, right_, frames, tag, false);
}
