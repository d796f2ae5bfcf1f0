/*
 * Sums several inputs into one output, in mono or stereo, although the inputs push their blocks
 * one at a time. With the delay ring, pushes are added ahead of the read position, and the first
 * push of a new block sends what is due, so it need not know which inputs are connected. The
 * stereo mixer without volumes instead counts arrivals and sends the sum as soon as the expected
 * inputs are in. Pushes of zero frames are queries, passed on once per input until a reset or
 * rearm.
 */
#include "modules/Mixers.h"

#include "engine/graph/CompoundModule.h"
#include "engine/kernel/HostTimeInfo.h"
#include "engine/kernel/ParamKinds.h"
#include "engine/kernel/Pins.h"
#include "modules/BlockKernels.h"
#include "modules/DynamicsCommon.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// One bit per input: 3 inputs give binary 111. The shift is done in unsigned, so 16 inputs still
// give 0xffff.
uint16_t maskOf(int inputs) { return static_cast<uint16_t>((1u << inputs) - 1u); }

using block_kernels::addToRing;
using block_kernels::addToSums;

// The ring helpers work in runs that do not wrap around the ring (of `ring` floats, a
// power of two), so that each run is a plain vector loop.

// Moves frames from the ring at readPos into block and clears them there; answers the new
// read position.
int drainRing(float* sum, int ring, int readPos, float* block, int frames) noexcept {
  // In a ring of 8, reading 4 frames from position 6 takes 2 frames up to the end, wraps to (6 +
  // 2) & 7 = 0 and takes 2 more; the answer is 2.
  for (int done = 0; done < frames;) {
    const int run = std::min(frames - done, ring - readPos);
    std::copy_n(sum + readPos, run, block + done);
    std::fill_n(sum + readPos, run, 0.0f);
    readPos = (readPos + run) & (ring - 1);
    done += run;
  }
  return readPos;
}

// Clears frames of the ring from pos on.
void clearRing(float* sum, int ring, int pos, int frames) noexcept {
  for (int done = 0; done < frames;) {
    const int run = std::min(frames - done, ring - pos);
    std::fill_n(sum + pos, run, 0.0f);
    pos = (pos + run) & (ring - 1);
    done += run;
  }
}

}  // namespace

// ---- DelayRing

template <int Channels>
void mixers::DelayRing<Channels>::reset() noexcept {
  for (auto& channel : sum_) std::fill(std::begin(channel), std::end(channel), 0.0f);
  readPos_ = 0;
  writePos_ = kBlockFrames;
  ahead_ = 0;
  // With all bits set, the first push starts a block even without a host time. The all-ones block
  // number means that no block was seen yet, so that push skips nothing.
  arrivedMask_ = 0xffff;
  block_ = ~0ull;
}

template <int Channels>
void mixers::DelayRing<Channels>::skip(unsigned long long blocks, int frames) noexcept {
  // ahead_ counts the frames from the read position on that may hold sound. With full blocks it is
  // at most two blocks, so two skipped blocks use it up.
  if (blocks >= 2 || ahead_ <= frames) {  // all of it was due
    if (ahead_ > 0)
      for (auto& channel : sum_) std::fill(std::begin(channel), std::end(channel), 0.0f);
    // The positions can stay where they are, because an empty ring reads the same from anywhere.
    ahead_ = 0;
    return;
  }
  // The frames of the missed block are dropped rather than sent late, and the read position moves
  // as if they had gone out.
  for (auto& channel : sum_) clearRing(channel, kRing, readPos_, frames);
  readPos_ = (readPos_ + frames) & (kRing - 1);
  ahead_ -= frames;
}

// Sends the block at the read position, or a silent one if nothing lies ahead, and advances by
// frames either way. What was sent is zeroed, because later pushes add to the ring instead of
// overwriting it.
template <int Channels>
template <class Send>
void mixers::DelayRing<Channels>::sendDue(int frames, int32_t tag, Send&& send) noexcept {
  const float* out[Channels];
  if (ahead_ <= 0) {
    send(static_cast<const float* const*>(nullptr), frames, tag, true);
  } else if (readPos_ + frames <= kRing) {
    // A run that does not wrap goes out straight from the ring: nothing pushes back into
    // the mixer while it sends.
    for (int c = 0; c < Channels; ++c) out[c] = sum_[c] + readPos_;
    send(static_cast<const float* const*>(out), frames, tag, false);
    // Clearing has to wait until the send returns, as the pointers handed out lead into the ring
    // itself.
    for (auto& channel : sum_) std::fill_n(channel + readPos_, frames, 0.0f);
  } else {
    // A block across the ring's end is gathered so that the receiver gets one unbroken run per
    // channel. The position drainRing answers is ignored: each channel must start from the same
    // readPos_, which moves once below.
    for (int c = 0; c < Channels; ++c) {
      drainRing(sum_[c], kRing, readPos_, wrapped_[c], frames);
      out[c] = wrapped_[c];
    }
    send(static_cast<const float* const*>(out), frames, tag, false);
  }
  readPos_ = (readPos_ + frames) & (kRing - 1);
  ahead_ = std::max(0, ahead_ - frames);
}

template <int Channels>
template <class Send>
void mixers::DelayRing<Channels>::push(int k, const float* const* in, float gain, int frames, int32_t tag,
                                       bool silent, const HostTimeInfo* time, Send&& send) noexcept {
  const auto bit = static_cast<uint16_t>(1u << k);
  // Without a host time, an input that pushes again marks a new block: after a reset, pushes from
  // inputs 0, 1, 0 start blocks at the first and the third.
  bool starts = (arrivedMask_ & bit) != 0;
  if (time) {
    const unsigned long long block = time->blocksRun();
    starts = block != block_;
    // If the last push came in block 5 and this one comes in block 8, blocks 6 and 7 passed
    // without input and skip gets 2.
    if (starts && block_ != ~0ull && block > block_ + 1) skip(block - block_ - 1, frames);
    block_ = block;
  }
  if (starts) {
    // The due block leaves before anything of the new one is added.
    sendDue(frames, tag, send);
    arrivedMask_ = 0;
    // Set once per block, so that all its inputs land on the same frames. With full blocks, the
    // next start sends the frames in between and the one after that sends these.
    writePos_ = (readPos_ + kBlockFrames) & (kRing - 1);
  }
  arrivedMask_ = static_cast<uint16_t>(arrivedMask_ | bit);
  // A silent push has still counted as an arrival and may have sent the due block; it only adds
  // nothing.
  if (silent) return;
  // A second push of an input in one block adds to the same frames.
  for (int c = 0; c < Channels; ++c) addToRing(sum_[c], kRing, writePos_, in[c], gain, frames);
  // The maximum keeps a shorter push from hiding the end of a longer one.
  ahead_ = std::max(ahead_, kBlockFrames + frames);
}

// ---- AMixer

AMixer::AMixer(int typeId, std::string name, double sampleRate, int inputs, CompoundModule* owner,
               bool volumes)
    : ADspModule(typeId, std::move(name), static_cast<unsigned>(sampleRate), owner, false),
      inputCount_(std::clamp(inputs, 1, kMaxInputs)) {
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

// Each pin is bound to the address of its slot, which tells onInput the input's number, so the
// slot is filled first and must outlive the pin.
void AMixer::addInputs() {
  for (int k = 0; k < inputCount_; ++k) {
    slots_[static_cast<size_t>(k)] = {this, k};
    addInputPinM(new InputPinM(this, "In " + std::to_string(k + 1),
                               monoSlotBinding<&AMixer::onInput>(&slots_[static_cast<size_t>(k)]), false));
  }
}

// The gains stay as the volumes set them.
void AMixer::reset() {
  ring_.reset();
  probeMask_ = fullMask_;
}

// The qualified call runs this class's own reset, even if a derived class overrides it.
void AMixer::silenced() { AMixer::reset(); }

// Lets each input pass one query again without touching the sound in the ring.
void AMixer::rearm() { probeMask_ = fullMask_; }

// Gains are applied as blocks enter the ring, so a changed volume affects later pushes, while
// sound already waiting keeps its old gain.
void AMixer::tick(int) {
  for (int k = 0; k < volumeCount_; ++k) {
    const float v = vol_[static_cast<size_t>(k)]->valueAt(0);
    if (v == lastDb_[static_cast<size_t>(k)]) continue;
    lastDb_[static_cast<size_t>(k)] = v;
    gain_[static_cast<size_t>(k)] = static_cast<float>(dynamics::dbToGain(v));
  }
}

int32_t AMixer::onInput(int k, const float* buffer, int frames, int32_t tag, bool silent) noexcept {
  if (frames <= 0) {
    const auto bit = static_cast<uint16_t>(1u << k);
    // The first query of an input clears its bit and travels on; a repeated one is answered with
    // -1 here.
    if (!(probeMask_ & bit)) return -1;
    probeMask_ = static_cast<uint16_t>(probeMask_ & ~bit);
    return out_->send(nullptr, 0, tag + kBlockFrames, silent);
  }
  frames = std::min(frames, kBlockFrames);
  // The ring takes an array of channel pointers, and the address of buffer serves as an array of
  // one. A null buffer counts as silence.
  ring_.push(k, &buffer, gain_[static_cast<size_t>(k)], frames, tag, silent || !buffer, getHostTimeInfo(),
             [this](const float* const* due, int n, int32_t t, bool quiet) {
               out_->send(quiet ? nullptr : due[0], n, t, quiet);
             });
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
  // Inputs from volumeCount_ on have no volume and keep this unity gain, since tick visits only
  // those before it.
  gain_.fill(1.0f);
  lastDb_.fill(-1.0f);  // no gain derived yet: the first tick derives them all
  AMixerS::reset();
  setHelpText("AMixerS");
}

void AMixerS::addInputs() {
  for (int k = 0; k < inputCount_; ++k) {
    slots_[static_cast<size_t>(k)] = {this, k};
    // The pins are kept by number, so that connection and mute changes can be traced back to their
    // input.
    inputs_[static_cast<size_t>(k)] =
        new InputPinS(this, "In " + std::to_string(k + 1),
                      stereoSlotBinding<&AMixerS::onInput>(&slots_[static_cast<size_t>(k)]), false);
    addInputPinS(inputs_[static_cast<size_t>(k)]);
  }
}

// The gains stay as the volumes set them.
void AMixerS::reset() {
  ring_.reset();
  hasData_ = false;
  probeMask_ = fullMask_;
  // A count of 0 marks the sums as empty without clearing them.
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
  // The output is flagged as muted only when no input is expected any more.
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
  // A pair with one channel missing is treated as silent as a whole.
  if (!left || !right) silent = true;
  return volumes_ ? delayScheme(k, left, right, frames, tag, silent)
                  : countingScheme(k, left, right, frames, tag, silent);
}

int32_t AMixerS::delayScheme(int k, const float* left, const float* right, int frames, int32_t tag,
                             bool silent) noexcept {
  const float* in[2] = {left, right};
  ring_.push(k, in, gain_[static_cast<size_t>(k)], frames, tag, silent, getHostTimeInfo(),
             [this](const float* const* due, int n, int32_t t, bool quiet) {
               if (quiet) out_->send(nullptr, nullptr, n, t, true);
               else out_->send(due[0], due[1], n, t, false);
             });
  return tag;
}

// Discards a partly gathered round unsent. Only the first filled_ frames can hold sound, so
// clearing those is enough.
void AMixerS::dropRound() noexcept {
  std::fill(sumLeft(), sumLeft() + filled_, 0.0f);
  std::fill(sumRight(), sumRight() + filled_, 0.0f);
  filled_ = 0;
  hasData_ = false;
}

void AMixerS::sendRound(int frames, int32_t tag) noexcept {
  if (hasData_) {
    out_->send(sumLeft(), sumRight(), frames, tag, false);
    // If one input pushed 64 frames and the completing one 32, then 32 go out, those are zeroed
    // for the next round to add to, and filled_ stays 64.
    if (filled_ > frames) {  // frames beyond this block's stay in the sum
      std::fill(sumLeft(), sumLeft() + frames, 0.0f);
      std::fill(sumRight(), sumRight() + frames, 0.0f);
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
  // The sum has already gone out, so a late block is sent on its own with its own tag, and a
  // silent one is dropped.
  if (arrival == BlockArrivals::Arrival::Late) {
    if (!silent) out_->send(left, right, frames, tag, false);
    return tag;
  }
  if (!silent) {
    addToSums(sumLeft(), sumRight(), left, right, filled_, frames);
    filled_ = std::max(filled_, frames);
    hasData_ = true;
  }
  // A silent input has been counted too and can complete the round. The sum leaves within the push
  // of the completing input, with that push's frames and tag.
  if (arrival == BlockArrivals::Arrival::Completes) sendRound(frames, tag);
  return tag;
}
