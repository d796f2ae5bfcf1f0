/*
 * One module scales a shared pseudo-random sequence into a range, the other freezes its input for
 * a set number of frames at a time. The noise is made block by block in processBlock, each block
 * first reserving its run of the sequence. The sample and hold works in its input callback, while
 * its tick sets the hold length and phase offset and realigns the frame counter to the global
 * clock. The sequence state is the only data the noise generators share.
 */
#include "modules/Noise.h"
#include "engine/kernel/Blocks.h"

#include "engine/graph/CompoundModule.h"
#include "engine/kernel/Param.h"
#include "engine/kernel/ParamKinds.h"
#include "engine/kernel/Pins.h"

#include <atomic>
#include <cmath>

namespace {

using blocks::kBlock;
using blocks::toRate;

// Relaxed ordering is enough for this state, since no other data is published through it.
std::atomic<uint32_t> sharedNoiseState{NoiseGenerator::kSeed};

// The state `count` steps on: the recurrence composed with itself (all modulo 2^32).
uint32_t jump(uint32_t state, int count) {
  // Takes one step per state, and drawStates repeats the whole run whenever its exchange fails.
  for (int i = 0; i < count; ++i) state = NoiseGenerator::nextState(state);
  return state;
}

}  // namespace

// ---- NoiseGenerator

uint32_t NoiseGenerator::drawStates(int count) noexcept {
  uint32_t before = sharedNoiseState.load(std::memory_order_relaxed);
  // A failed exchange reloads `before` with the current state, so the next try jumps from there
  // and no two callers receive the same run.
  while (!sharedNoiseState.compare_exchange_weak(before, jump(before, count),
                                                 std::memory_order_relaxed)) {
  }
  return before;
}

uint32_t NoiseGenerator::peekSharedState() noexcept {
  return sharedNoiseState.load(std::memory_order_relaxed);
}

NoiseGenerator::NoiseGenerator(int typeId, std::string name, double sampleRate,
                               CompoundModule* owner)
    : ADspModule(typeId, std::move(name), toRate(sampleRate), owner, true) {
  min_ = new ADspParam(this, "Min", -1000000.0f, 1000000.0f, -0.5f, true, true);
  min_->setRange(-1.0f, 1.0f);
  min_->setHelpText("NoiseGeneratorA");
  addParam(min_);
  max_ = new ADspParam(this, "Max", -1000000.0f, 1000000.0f, 0.5f, true, true);
  max_->setRange(-1.0f, 1.0f);
  max_->setHelpText("NoiseGeneratorB");
  addParam(max_);
  out_ = new OutputPinM(this, "Out", true);
  addOutputPinM(out_);
  setHelpText("NoiseGenerator");
  registerSlowTick();
}

NoiseGenerator::~NoiseGenerator() {
  if (ParamClock* clock = getParamClock()) clock->removeObserver(this);
}

void NoiseGenerator::processBlock(int frames) {
  float block[kBlock];
  const int n = frames < 0 ? 0 : (frames > kBlock ? kBlock : frames);
  const float lo = min_->valueAt(0);
  const float hi = max_->valueAt(0);
  uint32_t state = drawStates(n);
  for (int i = 0; i < n; ++i) {
    // drawStates returned the state before the run, so the step comes first; the n steps here
    // repeat those already reserved.
    state = nextState(state);
    block[i] = lo + (hi - lo) * toUnit(state);
  }
  out_->send(block, n, 0, false);
}

// ---- SampleAndHold

SampleAndHold::SampleAndHold(int typeId, std::string name, double sampleRate,
                             CompoundModule* owner)
    : ADspModule(typeId, std::move(name), toRate(sampleRate), owner, true) {
  holdTime_ = new TimeParam(this, "Hold Time", 0.01f, 10000.0f, 1.0f, true, true);
  holdTime_->setHelpText("SampleAndHoldA");
  addParam(holdTime_);
  phase_ = new PercentParam(this, "Phase", 0.0f, 1.0f, 0.0f, true, true);
  phase_->setHelpText("SampleAndHoldB");
  addParam(phase_);
  in_ = new InputPinM(this, "In", MonoBinding::of<&SampleAndHold::onInput>(this), true);
  addInputPinM(in_);
  out_ = new OutputPinM(this, "Out", true);
  addOutputPinM(out_);
  setHelpText("SampleAndHold");
  realign();
  registerSlowTick();
}

SampleAndHold::~SampleAndHold() {
  if (ParamClock* clock = getParamClock()) clock->removeObserver(this);
}

void SampleAndHold::realign() noexcept {
  const GlobalClock* clock = getGlobalClock();
  const float count = clock ? static_cast<float>(static_cast<uint32_t>(clock->getSampleCount())) : 0.0f;
  // The counter becomes the clock's place within the hold: count 2500 with a hold of 1000 gives
  // 500. Without a clock it is 0. The hold length must stay at least 1 for the remainder to exist.
  counter_ = static_cast<uint32_t>(std::fmod(count, static_cast<float>(holdLength_)));
}

// As a new module: nothing held, and the hold of construction, from which the next tick
// takes the phase's offset as a new module's first tick does.
void SampleAndHold::reset() {
  counter_ = 0;
  held_ = 0.0f;
  // Must be set before realign(), which divides by it.
  holdLength_ = kFirstHoldLength;
  offset_ = 0;
  realign();
}

void SampleAndHold::tick(int) {
  // The offset uses the hold length from before this tick, so a new Hold Time reaches it one tick
  // later. On the first tick a phase of 0.5 gives 500 frames.
  offset_ = static_cast<uint32_t>(phase_->valueAt(0) * static_cast<float>(holdLength_));
  // Milliseconds to frames: 1 ms at 48000 Hz is 48.
  const float h = static_cast<float>(holdTime_->valueAt(0) * getSampleRate() * 0.001);
  if (h != static_cast<float>(holdLength_)) {
    // Under one sample the hold is one frame: every sample is taken.
    holdLength_ = h >= 1.0f ? static_cast<uint32_t>(h) : 1u;
  }
  realign();
}

int32_t SampleAndHold::onInput(const float* buffer, int frames, int32_t tag, bool silent) {
  if (silent) return out_->send(nullptr, kBlock, 0, true);
  const int n = frames < 0 ? 0 : (frames > kBlock ? kBlock : frames);
  // The counter fires at hold plus offset and restarts at the offset, so the offset delays the
  // sampling without changing its spacing. With hold 4 and offset 1 it runs 2, 3, 4, 5 and fires
  // every fourth frame.
  const uint32_t sampleAt = holdLength_ + offset_;
  for (int i = 0; i < n; ++i) {
    if (++counter_ >= sampleAt) {
      counter_ = offset_;
      held_ = buffer[i];
    }
    block_[i] = held_;
  }
  return out_->send(block_, n, tag, false);
}
