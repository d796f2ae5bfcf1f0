#include "modules/Mixers.h"

#include "engine/graph/CompoundModule.h"
#include "engine/kernel/ParamKinds.h"
#include "engine/kernel/Pins.h"
#include "modules/BlockKernels.h"
#include "modules/DynamicsCommon.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

uint16_t maskOf(int inputs) { return static_cast<uint16_t>((1u << inputs) - 1u); }

using block_kernels::addToRing;
using block_kernels::addToSums;

// The ring helpers work in runs that do not wrap around the ring (of `ring` floats, a
// power of two), so that each run is a plain vector loop.

// Moves frames from the ring at readPos into block and clears them there; answers the new
// read position.
int drainRing(float* sum, int ring, int readPos, float* block, int frames) noexcept {
  for (int done = 0; done < frames;) {
    const int run = std::min(frames - done, ring - readPos);
    std::copy_n(sum + readPos, run, block + done);
    std::fill_n(sum + readPos, run, 0.0f);
    readPos = (readPos + run) & (ring - 1);
    done += run;
  }
  return readPos;
}

}  // namespace

// ---- AMixer

AMixer::AMixer(int typeId, std::string name, double sampleRate, int inputs, CompoundModule* owner,
               bool volumes)
    : ADspModule(typeId, std::move(name), static_cast<unsigned>(sampleRate), owner, false),
      inputCount_(std::clamp(inputs, 1, kMaxInputs)) {
  hasData_ = false;
  fullMask_ = maskOf(inputCount_);
  out_ = new OutputPinM(this, "Out", false);
  addOutputPinM(out_);
  if (volumes) {
    volumeCount_ = inputCount_;
    for (int k = 0; k < volumeCount_; ++k) {
      auto* vol = new VolParam(this, "Vol " + std::to_string(k + 1), -60.0f, 0.0f, 0.0f, false, true);
      vol->setHelpText("AMixerA");
      vol_[static_cast<size_t>(k)] = vol;
      addParam(vol);
    }
    registerSlowTick();
    setQuietTicks();
  }
  gain_.fill(1.0f);
  lastDb_.fill(-1.0f);  // no gain derived yet: the first tick derives them all
  AMixer::reset();
  setHelpText("AMixer");
}

void AMixer::addInputs() {
  for (int k = 0; k < inputCount_; ++k) {
    slots_[static_cast<size_t>(k)] = {this, k};
    addInputPinM(new InputPinM(this, "In " + std::to_string(k + 1),
                               monoSlotBinding<&AMixer::onInput>(&slots_[static_cast<size_t>(k)]), false));
  }
}

// The gains stay as the volumes set them.
void AMixer::reset() {
  readPos_ = 0;
  hasData_ = false;
  std::fill(std::begin(sum_), std::end(sum_), 0.0f);
  writePos_.fill(kBlockFrames);
  probeMask_ = arrivedMask_ = fullMask_;
}

void AMixer::silenced() { AMixer::reset(); }

void AMixer::rearm() { probeMask_ = fullMask_; }

void AMixer::tick(int) {
  for (int k = 0; k < volumeCount_; ++k) {
    const float v = vol_[static_cast<size_t>(k)]->valueAt(0);
    if (v == lastDb_[static_cast<size_t>(k)]) continue;
    lastDb_[static_cast<size_t>(k)] = v;
    gain_[static_cast<size_t>(k)] = static_cast<float>(dynamics::dbToGain(v));
  }
}

int32_t AMixer::onInput(int k, const float* buffer, int frames, int32_t tag, bool silent) noexcept {
  const auto bit = static_cast<uint16_t>(1u << k);
  if (frames <= 0) {
    if (!(probeMask_ & bit)) return -1;
    probeMask_ = static_cast<uint16_t>(probeMask_ & ~bit);
    return out_->send(nullptr, 0, tag + kBlockFrames, silent);
  }
  frames = std::min(frames, kBlockFrames);
  if (arrivedMask_ & bit) {
    if (hasData_) {
      // A run that does not wrap goes out straight from the ring: nothing pushes back
      // into the mixer while it sends.
      if (readPos_ + frames <= kRing) {
        out_->send(sum_ + readPos_, frames, tag, false);
        std::fill_n(sum_ + readPos_, frames, 0.0f);
        readPos_ = (readPos_ + frames) & (kRing - 1);
      } else {
        readPos_ = drainRing(sum_, kRing, readPos_, block_, frames);
        out_->send(block_, frames, tag, false);
      }
      hasData_ = false;
    } else {
      out_->send(nullptr, frames, tag, true);
    }
    arrivedMask_ = 0;
  }
  if (!silent && buffer) {
    const float gain = gain_[static_cast<size_t>(k)];
    int& pos = writePos_[static_cast<size_t>(k)];
    pos = addToRing(sum_, kRing, pos, buffer, gain, frames);
    hasData_ = true;
  }
  arrivedMask_ |= bit;
  return tag;
}

// ---- AMixerS

AMixerS::AMixerS(int typeId, std::string name, double sampleRate, int inputs,
                 CompoundModule* owner, bool volumes, int volumeCount)
    : ADspModule(typeId, std::move(name), static_cast<unsigned>(sampleRate), owner, false),
      volumes_(volumes),
      inputCount_(std::clamp(inputs, 1, kMaxInputs)),
      volumeCount_(volumes ? std::clamp(volumeCount, 0, inputCount_) : 0) {
  fullMask_ = maskOf(inputCount_);
  out_ = new OutputPinS(this, "Out", false);
  addOutputPinS(out_);
  if (volumes_) {
    for (int k = 0; k < volumeCount_; ++k) {
      auto* vol = new VolParam(this, "Vol " + std::to_string(k + 1), -60.0f, 0.0f, 0.0f, false, true);
      vol->setHelpText("AMixerSA");
      vol_[static_cast<size_t>(k)] = vol;
      addParam(vol);
    }
    registerSlowTick();
    setQuietTicks();
  }
  gain_.fill(1.0f);
  lastDb_.fill(-1.0f);  // no gain derived yet: the first tick derives them all
  AMixerS::reset();
  setHelpText("AMixerS");
}

void AMixerS::addInputs() {
  for (int k = 0; k < inputCount_; ++k) {
    slots_[static_cast<size_t>(k)] = {this, k};
    inputs_[static_cast<size_t>(k)] =
        new InputPinS(this, "In " + std::to_string(k + 1),
                      stereoSlotBinding<&AMixerS::onInput>(&slots_[static_cast<size_t>(k)]), false);
    addInputPinS(inputs_[static_cast<size_t>(k)]);
  }
}

// The gains stay as the volumes set them.
void AMixerS::reset() {
  readPos_ = 0;
  hasData_ = false;
  std::fill(std::begin(sumLeft_), std::end(sumLeft_), 0.0f);
  std::fill(std::begin(sumRight_), std::end(sumRight_), 0.0f);
  writePos_.fill(kBlockFrames);
  probeMask_ = arrivedMask_ = fullMask_;
  filled_ = 0;
  arrivals_.reset();
}

void AMixerS::silenced() { AMixerS::reset(); }

void AMixerS::rearm() { probeMask_ = fullMask_; }

void AMixerS::tick(int) {
  for (int k = 0; k < volumeCount_; ++k) {
    const float v = vol_[static_cast<size_t>(k)]->valueAt(0);
    if (v == lastDb_[static_cast<size_t>(k)]) continue;
    lastDb_[static_cast<size_t>(k)] = v;
    gain_[static_cast<size_t>(k)] = static_cast<float>(dynamics::dbToGain(v));
  }
}

// Only the stereo inputs count; parameters are never inputs of the sum. An input found
// connected stays counted.
void AMixerS::onEffectLoaded() {
  for (int k = 0; k < inputCount_; ++k) {
    const InputPinS* in = inputs_[static_cast<size_t>(k)];
    if (in && in->isConnected()) arrivals_.setConnected(k, true);
  }
}

void AMixerS::propagateFlag(ADspConnectable* input, bool muted) {
  // An input muted in a block before it pushed can complete the others' round.
  for (int k = 0; k < inputCount_; ++k)
    if (inputs_[static_cast<size_t>(k)] == input && arrivals_.setMuted(k, muted, getHostTimeInfo()))
      sendRound(arrivals_.roundFrames(), arrivals_.roundTag());
  out_->propagateFlag(arrivals_.expectedCount() == 0);
}

int32_t AMixerS::onInput(int k, const float* left, const float* right, int frames, int32_t tag,
                         bool silent) noexcept {
  if (frames <= 0) {
    const auto bit = static_cast<uint16_t>(1u << k);
    if (!(probeMask_ & bit)) return -1;
    probeMask_ = static_cast<uint16_t>(probeMask_ & ~bit);
    return out_->send(nullptr, nullptr, 0, tag + kBlockFrames, silent);
  }
  frames = std::min(frames, kBlockFrames);
  if (!left || !right) silent = true;
  return volumes_ ? delayScheme(k, left, right, frames, tag, silent)
                  : countingScheme(k, left, right, frames, tag, silent);
}

int32_t AMixerS::delayScheme(int k, const float* left, const float* right, int frames, int32_t tag,
                             bool silent) noexcept {
  const auto bit = static_cast<uint16_t>(1u << k);
  if (arrivedMask_ & bit) {
    if (hasData_) {
      if (readPos_ + frames <= kRing) {  // straight from the ring, as in AMixer
        out_->send(sumLeft_ + readPos_, sumRight_ + readPos_, frames, tag, false);
        std::fill_n(sumLeft_ + readPos_, frames, 0.0f);
        std::fill_n(sumRight_ + readPos_, frames, 0.0f);
        readPos_ = (readPos_ + frames) & (kRing - 1);
      } else {
        drainRing(sumLeft_, kRing, readPos_, blockLeft_, frames);
        readPos_ = drainRing(sumRight_, kRing, readPos_, blockRight_, frames);
        out_->send(blockLeft_, blockRight_, frames, tag, false);
      }
      hasData_ = false;
    } else {
      out_->send(nullptr, nullptr, frames, tag, true);
    }
    arrivedMask_ = 0;
  }
  if (!silent) {
    const float gain = gain_[static_cast<size_t>(k)];
    int& pos = writePos_[static_cast<size_t>(k)];
    addToRing(sumLeft_, kRing, pos, left, gain, frames);
    pos = addToRing(sumRight_, kRing, pos, right, gain, frames);
    hasData_ = true;
  }
  arrivedMask_ |= bit;
  return tag;
}

void AMixerS::dropRound() noexcept {
  std::fill(sumLeft_, sumLeft_ + filled_, 0.0f);
  std::fill(sumRight_, sumRight_ + filled_, 0.0f);
  filled_ = 0;
  hasData_ = false;
}

void AMixerS::sendRound(int frames, int32_t tag) noexcept {
  if (hasData_) {
    out_->send(sumLeft_, sumRight_, frames, tag, false);
    if (filled_ > frames) {  // frames beyond this block's stay in the sum
      std::fill(sumLeft_, sumLeft_ + frames, 0.0f);
      std::fill(sumRight_, sumRight_ + frames, 0.0f);
    } else {
      filled_ = 0;
    }
    hasData_ = false;
  } else {
    out_->send(nullptr, nullptr, frames, tag, true);
  }
}

int32_t AMixerS::countingScheme(int k, const float* left, const float* right, int frames, int32_t tag,
                                bool silent) noexcept {
  const BlockArrivals::Arrival arrival =
      arrivals_.arrive(k, getHostTimeInfo(), frames, tag, [this] { dropRound(); });
  if (arrival == BlockArrivals::Arrival::Late) {
    if (!silent) out_->send(left, right, frames, tag, false);
    return tag;
  }
  if (!silent) {
    addToSums(sumLeft_, sumRight_, left, right, filled_, frames);
    filled_ = std::max(filled_, frames);
    hasData_ = true;
  }
  if (arrival == BlockArrivals::Arrival::Completes) sendRound(frames, tag);
  return tag;
}
