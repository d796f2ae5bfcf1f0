/*
 * Plays a row of parameter values as a stepped signal. tick turns the step time into a length in
 * samples, processTrig notes the clock count at which the trigger input rises, and processBlock
 * divides the clock count since then by that length to pick the step it sends. No running step
 * counter is kept: the position follows from the clock, triggerTime_ and stepLength_.
 */
#include "modules/StepSeq.h"

#include "engine/kernel/ParamKinds.h"
#include "engine/kernel/Pins.h"
#include "modules/UtilityCommon.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

StepSeq::StepSeq(int typeId, std::string name, double sampleRate, ModuleOwner owner, int steps)
    : ADspModule(typeId, std::move(name), static_cast<unsigned>(sampleRate), owner, true),
      stepCount_(std::clamp(steps, 1, kMaxSteps)) {
  trig_ = new InputPinM(this, "Trig", MonoBinding::of<&StepSeq::processTrig>(this), true);
  addInputPinM(trig_);
  out_ = new OutputPinM(this, "Out", true);
  addOutputPinM(out_);
  trigLevel_ = new ADspParam(this, "TrigLvl", 0.0f, 1.0f, 0.5f, true, true);
  addParam(trigLevel_);
  const float big = std::numeric_limits<float>::max();
  stepTime_ = new TimeParam(this, "StepTime", 0.1f, big, 100.0f, true, true);
  addParam(stepTime_);
  stepTime_->setRange(0.0f, 10000.0f);
  for (int k = 0; k < stepCount_; ++k) {
    char label[24];
    std::snprintf(label, sizeof label, "Step %d", k + 1);
    steps_[k] = new ADspParam(this, label, -big, big, static_cast<float>(k), true, true);
    addParam(steps_[k]);
    steps_[k]->setRange(-1000.0f, 1000.0f);
    steps_[k]->setHelpText("StepSeqA");
  }
  setHelpText("StepSeq");
  trig_->setHelpText("StepSeqB");
  out_->setHelpText("StepSeqC");
  trigLevel_->setHelpText("StepSeqD");
  stepTime_->setHelpText("StepSeqE");
  registerSlowTick();
}

StepSeq::~StepSeq() {
  if (ParamClock* clock = getParamClock()) clock->removeObserver(this);
}

void StepSeq::tick(int) {
  // Milliseconds to samples: 100 ms at 48000 Hz gives 100 * 48000 * 0.001 = 4800.
  stepLength_ = static_cast<float>(stepTime_->valueAt(0) * getSampleRate() * 0.001);
}

void StepSeq::reset() {
  triggerLatch_ = false;
  // With a zero length stepIndexAt yields index 0 until the next tick sets the length again.
  stepLength_ = 0.0f;
  triggerTime_ = 0.0;
}

int32_t StepSeq::processTrig(const float* buffer, int frames, int32_t tag, bool silent) noexcept {
  if (silent || frames == 0 || !buffer) return tag;
  const int n = utility::blockFrames(frames);
  // A block looks either for the rise or for the fall. The latch makes a trigger that stays high
  // count once; a sample at or below the level releases it for a later block.
  if (!triggerLatch_) {
    for (int i = 0; i < n; ++i) {
      if (buffer[i] > trigLevel_->valueAt(i)) {
        triggerLatch_ = true;
        const GlobalClock* clock = getGlobalClock();
        triggerTime_ = (clock ? static_cast<double>(static_cast<uint32_t>(clock->getSampleCount())) : 0.0) + i;
        break;
      }
    }
  } else {
    for (int i = 0; i < n; ++i)
      if (buffer[i] <= trigLevel_->valueAt(i)) triggerLatch_ = false;
  }
  return 0;
}

int StepSeq::stepIndexAt(double t) const {
  // The comparison keeps t from going negative when the clock count has been reset or has wrapped
  // at 32 bits. With a length of 4800 and a trigger at 5000, count 12000 leaves 7000, and 7000 /
  // 4800 truncates to index 1.
  if (trig_->isConnected() && t >= triggerTime_) t -= triggerTime_;
  // A quotient outside the int32 range (a zero step length among them) gives step 1.
  const int32_t k = utility::truncToInt32(t / static_cast<double>(stepLength_));
  return k == std::numeric_limits<int32_t>::min() ? 0 : k % stepCount_;
}

void StepSeq::processBlock(int frames) {
  const GlobalClock* clock = getGlobalClock();
  const double t = clock ? static_cast<double>(static_cast<uint32_t>(clock->getSampleCount())) : 0.0;
  int k = stepIndexAt(t);
  if (k < 0) k += stepCount_;  // t is never negative; kept for safety
  const float value = steps_[k]->valueAt(0);
  const int n = utility::blockFrames(frames);
  for (int i = 0; i < n; ++i) block_[i] = value;
  out_->send(block_, n, 0, false);
}
