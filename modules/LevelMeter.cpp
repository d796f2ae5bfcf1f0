/*
 * A level meter split between a scanning side and a reading side. Each tick scans the signal block
 * and moves the held level when a new peak or trough is found. Each normalized read returns the
 * position and then, once the hold has run out, decays the level, so the fall speed depends on how
 * often the meter is read. Both sides share the level, the held frame count and the peak flag as
 * relaxed atomics.
 */
#include "modules/LevelMeter.h"

#include "engine/graph/CompoundModule.h"
#include "engine/kernel/Pins.h"
#include "modules/BlockKernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using block_kernels::meterStep;

namespace {
const char* const kDirections[] = {"Up", "Down"};

float toDb(float level) {
  // The floor keeps the logarithm finite: a level of 0 gives -480 dB.
  return static_cast<float>(20.0 * std::log10(std::max(static_cast<double>(level), 1e-24)));
}
}  // namespace

// ---- VuParam

VuParam::VuParam(ADspModule* owner, std::string name, float min, float max, float initial,
                 bool published, bool smoothingRegistered)
    : VolParam(owner, std::move(name), min, max, initial, published, smoothingRegistered),
      sampleRate_(owner ? static_cast<float>(owner->getSampleRate()) : 44100.0f) {}

void VuParam::link(ADspParam* decay, ADspParam* hold, EnumParam* direction) {
  decay_ = decay;
  hold_ = hold;
  direction_ = direction;
}

// Any index but 0 counts as down; before link there is no direction and the meter holds peaks.
bool VuParam::isDown() const { return direction_ && direction_->getSelectedIndex() != 0; }

namespace {
// Comparing bits instead of floats lets a NaN match itself and tells 0.0 from -0.0, so equal means
// exactly the same state.
uint32_t bitsOf(float x) {
  uint32_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}
}  // namespace

void VuParam::measure(int frames) noexcept {
  const int n = std::clamp(frames, 0, kSignalFrames);
  float level = level_.load(std::memory_order_relaxed);
  const ADspModule* owner = getOwner();
  // The same frames from the state the last hit left, and no parameter of the meter
  // written since (a changed signal block is a write; the direction is one of the
  // meter's parameters, so it is the one that scan used): it would hit again and store
  // that state once more.
  if (settled_ && n == settledFrames_ && owner->getParamWriteCount() == settledWrites_ &&
      bitsOf(level) == settledLevel_ && heldFrames_.load(std::memory_order_relaxed) == 0 &&
      newPeak_.load(std::memory_order_relaxed))
    return;
  const bool down = isDown();
  // Hold time counts the frames passed in, even where the scan above is limited to kSignalFrames.
  unsigned held = heldFrames_.load(std::memory_order_relaxed) +
                  static_cast<unsigned>(frames > 0 ? frames : 0);
  bool peak = newPeak_.load(std::memory_order_relaxed);
  const bool hit = meterStep(getSignalBlock(), n, down, level);
  if (hit) {
    peak = true;
    held = 0;
  }
  heldFrames_.store(held, std::memory_order_relaxed);
  newPeak_.store(peak, std::memory_order_relaxed);
  level_.store(level, std::memory_order_relaxed);
  setStoredValue(level);
  // Reads end this state from outside: once normalizedAt clears newPeak_ or decays the level, the
  // next measure scans again.
  settled_ = hit && owner;  // without an owner the writes are not counted
  settledFrames_ = n;
  settledLevel_ = bitsOf(level);
  // Read after setStoredValue, so a write counted by that call is already included and does not
  // look like a change next time.
  settledWrites_ = owner ? owner->getParamWriteCount() : 0;
}

float VuParam::normalizedAt(int) const {
  const float level = level_.load(std::memory_order_relaxed);
  const float r = toNormalized(toDb(level));
  // Unlinked: the level as it stands, without hold or decay.
  if (!decay_) return std::clamp(r, 0.0f, 1.0f);
  // Hold is in seconds: 0.5 at 44100 Hz holds until more than 22050 frames have been counted.
  const bool holding = newPeak_.load(std::memory_order_relaxed) && hold_ &&
                       static_cast<double>(hold_->valueAt(0)) * sampleRate_ >=
                           heldFrames_.load(std::memory_order_relaxed);
  if (!holding) {
    newPeak_.store(false, std::memory_order_relaxed);
    heldFrames_.store(0, std::memory_order_relaxed);
    const float d = decay_->valueAt(0);
    // Up falls towards 0, Down rises towards 1. With a decay of 0.5, 0.8 becomes 0.4 going up, and
    // 0.4 becomes 0.7 going down. The position returned below was taken before this step, so the
    // decay shows at the next read.
    level_.store(isDown() ? 1.0f - d * (1.0f - level) : d * level, std::memory_order_relaxed);
  }
  return std::clamp(r, 0.0f, 1.0f);
}

// Uses getLevel, so formatting the text does not advance hold or decay.
void VuParam::formatEffective(std::string& out, bool precise) const {
  format(out, toDb(getLevel()), precise);
}

// ---- VuMeter

VuMeter::VuMeter(int typeId, std::string name, float sampleRate, CompoundModule* owner)
    : ADspModule(typeId, std::move(name), sampleRate > 0.0f ? static_cast<unsigned>(sampleRate) : 0u,
                 owner, false) {
  setHelpText("VuMeter");
  level_ = new VuParam(this, "Level", -144.0f, 60.0f, -144.0f, false, false);
  level_->setHelpText("VuMeterA");
  addParam(level_);
  direction_ = new EnumParam(this, "Direction", kDirections, 2, false);
  direction_->setHelpText("VuMeterB");
  addParam(direction_);
  decay_ = new ADspParam(this, "Decay", 0.0f, 0.9f, 0.5f, false, false);
  decay_->setHelpText("VuMeterC");
  addParam(decay_);
  hold_ = new ADspParam(this, "Hold", 0.0f, 5.0f, 0.5f, false, false);
  hold_->setHelpText("VuMeterD");
  addParam(hold_);
  level_->link(decay_, hold_, direction_);
  level_->setRange(-60.0f, 0.0f);
  if (ParamClock* clock = getParamClock()) clock->addBlockObserver(this);
  // Runs after link, because reset asks isDown. The qualified name states that no override is
  // reached from a constructor.
  VuMeter::reset();
}

VuMeter::~VuMeter() {
  if (ParamClock* clock = getParamClock()) clock->removeObserver(this);
}

void VuMeter::tick(int frames) { level_->measure(frames); }

// Starts at the end the decay moves away from: 1 for peaks, 0 for troughs.
void VuMeter::reset() { level_->setLevel(level_->isDown() ? 0.0f : 1.0f); }
