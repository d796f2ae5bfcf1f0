/*
 * Blends two inputs with complementary gains and sends one summed block per round. Both pin
 * callbacks end in onInput, which scales the block by the gain of its slot, adds it to a shared
 * sum and asks the arrival tracker whether the round is complete; the push that completes it sends
 * the sum and empties it. Mutes go through the same tracker, because muting an awaited input can
 * complete a round too. Mono and stereo share this path, and whichever output pin the constructor
 * made decides how a block leaves.
 */
#include "modules/Crossfaders.h"

#include "engine/kernel/Param.h"
#include "engine/kernel/Pins.h"
#include "modules/BlockKernels.h"
#include "modules/RoutingCommon.h"

#include <algorithm>
#include <utility>

using block_kernels::scaleBlock;
using routing::blockFrames;

// ---- ACrossfader

ACrossfader::ACrossfader(int typeId, std::string name, double sampleRate, ModuleOwner owner,
                         int channels, const char* helpText)
    : ADspModule(typeId, std::move(name), static_cast<unsigned>(sampleRate), owner, true),
      channels_(channels == 2 ? 2 : 1) {
  for (int k = 0; k < 2; ++k) {
    const auto i = static_cast<size_t>(k);
    // The slot carries the input's index to the shared handler, so it is filled before its address
    // goes into the pin's binding.
    slots_[i] = {this, k};
    const std::string pin = "In " + std::to_string(k + 1);
    if (channels_ == 1) {
      auto* in = new InputPinM(this, pin, monoSlotBinding<&ACrossfader::onMono>(&slots_[i]), false);
      addInputPinM(in);
      inputs_[i] = in;
    } else {
      auto* in = new InputPinS(this, pin, stereoSlotBinding<&ACrossfader::onStereo>(&slots_[i]), false);
      addInputPinS(in);
      inputs_[i] = in;
    }
  }
  if (channels_ == 1) {
    monoOut_ = new OutputPinM(this, "Out", false);
    addOutputPinM(monoOut_);
  } else {
    stereoOut_ = new OutputPinS(this, "Out", false);
    addOutputPinS(stereoOut_);
  }
  balance_ = new ADspParam(this, "Balance", 0.0f, 1.0f, 0.5f, false, true);
  addParam(balance_);
  balance_->setHelpText(std::string(helpText) + "A");
  // Needs balance_, so it follows the parameter's creation. The reset after it gives sum_ its
  // first zeros, as the member has no initializer and onInput only adds to it.
  ACrossfader::tick(1);
  ACrossfader::reset();
  registerSlowTick();
  setHelpText(helpText);
}

// Balance 0.25 gives 0.25 for "In 1" and 0.75 for "In 2". The gains add up to 1, so the same
// signal on both inputs keeps its level.
void ACrossfader::tick(int) {
  const float b = balance_->valueAt(0);
  gains_[0] = b;
  gains_[1] = 1.0f - b;
}

void ACrossfader::rearm() { passed_.fill(false); }

void ACrossfader::clearSums() noexcept {
  for (int c = 0; c < channels_; ++c) std::fill(std::begin(sum_[c]), std::end(sum_[c]), 0.0f);
  hasData_ = false;
}

// Connections and mutes stay.
void ACrossfader::reset() {
  clearSums();
  arrivals_.reset();
  passed_.fill(false);
}

void ACrossfader::silenced() { ACrossfader::reset(); }

// The null test matters because an inputs_ entry is null until its pin is made, and a null pin
// would match it.
int ACrossfader::inputOf(const ADspConnectable* pin) const noexcept {
  for (int k = 0; k < 2; ++k)
    if (pin && inputs_[static_cast<size_t>(k)] == pin) return k;
  return -1;
}

void ACrossfader::inputConnected(InputPinM* pin) { arrivals_.setConnected(inputOf(pin), true); }
void ACrossfader::inputDisconnected(InputPinM* pin) { arrivals_.setConnected(inputOf(pin), false); }
void ACrossfader::stereoInputConnected(InputPinS* pin) { arrivals_.setConnected(inputOf(pin), true); }
void ACrossfader::stereoInputDisconnected(InputPinS* pin) { arrivals_.setConnected(inputOf(pin), false); }

// If the muted input was the last one awaited, no further push would finish the round, so it is
// sent from here with the frames and tag the tracker kept.
void ACrossfader::propagateFlag(ADspConnectable* input, bool muted) {
  const int k = inputOf(input);
  if (k >= 0 && arrivals_.setMuted(k, muted, getHostTimeInfo()))
    sendRound(arrivals_.roundFrames(), arrivals_.roundTag());
  const bool quiet = arrivals_.expectedCount() == 0;
  if (monoOut_) monoOut_->propagateFlag(quiet);
  else stereoOut_->propagateFlag(quiet);
}

int32_t ACrossfader::send(const float* left, const float* right, int frames, int32_t tag,
                          bool silent) noexcept {
  return monoOut_ ? monoOut_->send(left, frames, tag, silent)
                  : stereoOut_->send(left, right, frames, tag, silent);
}

void ACrossfader::sendRound(int frames, int32_t tag) noexcept {
  if (!hasData_) {
    send(nullptr, nullptr, frames, tag, true);
    return;
  }
  // The sum is moved out and zeroed before sending, so the next round starts from zero whatever
  // the call downstream leads to.
  for (int c = 0; c < channels_; ++c) {
    std::copy_n(sum_[c], frames, block_[c]);
    std::fill_n(sum_[c], frames, 0.0f);
  }
  hasData_ = false;
  send(block_[0], block_[1], frames, tag, false);
}

int32_t ACrossfader::onMono(int k, const float* buffer, int frames, int32_t tag, bool silent) noexcept {
  return onInput(k, buffer, buffer, frames, tag, silent);
}

int32_t ACrossfader::onStereo(int k, const float* left, const float* right, int frames, int32_t tag,
                              bool silent) noexcept {
  return onInput(k, left, right, frames, tag, silent);
}

int32_t ACrossfader::onInput(int k, const float* left, const float* right, int frames, int32_t tag,
                             bool silent) noexcept {
  const auto i = static_cast<size_t>(k);
  if (frames == 0) {  // carries the path's delay, passed on unchanged once per input and rearm
    if (passed_[i]) return -1;
    passed_[i] = true;
    return send(nullptr, nullptr, 0, tag, silent);
  }
  const int n = blockFrames(frames);
  // A missing buffer counts as silence, but the input still arrives and can complete the round.
  if (!left || !right) silent = true;
  const float g = gains_[i];
  // Must run before the addition below: the callback empties the sums, and would otherwise wipe
  // this input's own samples.
  const BlockArrivals::Arrival arrival =
      arrivals_.arrive(k, getHostTimeInfo(), n, tag, [this] { clearSums(); });
  // A late block goes out alone, scaled, through block_; sum_ is left untouched.
  if (arrival == BlockArrivals::Arrival::Late) {
    if (!silent) {
      scaleBlock(left, block_[0], g, n);
      if (channels_ == 2) scaleBlock(right, block_[1], g, n);
      send(block_[0], block_[1], n, tag, false);
    }
    return tag;
  }
  if (!silent) {
    const float* in[2] = {left, right};
    // With Balance 0.25, samples of 0.8 and 0.4 add up to 0.2 + 0.3 = 0.5.
    for (int c = 0; c < channels_; ++c)
      for (int f = 0; f < n; ++f) sum_[c][f] += in[c][f] * g;
    hasData_ = true;
  }
  if (arrival == BlockArrivals::Arrival::Completes) sendRound(n, tag);
  return tag;
}

// ---- CrossfaderM, CrossfaderS

CrossfaderM::CrossfaderM(int typeId, std::string name, double sampleRate, ModuleOwner owner)
    : ACrossfader(typeId, std::move(name), sampleRate, owner, 1, "CrossfaderM") {}

CrossfaderS::CrossfaderS(int typeId, std::string name, double sampleRate, ModuleOwner owner)
    : ACrossfader(typeId, std::move(name), sampleRate, owner, 2, "CrossfaderS") {}
