/*
 * A look-ahead peak limiter and the module around it. Samples enter a ring buffer, and once per
 * block the newest complete block is searched for its peak, which is turned into gain increments
 * for the blocks still to be played before it. The gain has thus reached its target when the peak
 * leaves the delay. The module's tick copies changed parameters into the engine and calls
 * recompute, which also allocates the lines and so must run before any processing.
 */
#include "modules/Limiter.h"

#include "engine/graph/CompoundModule.h"
#include "engine/kernel/ParamKinds.h"
#include "engine/kernel/Pins.h"
#include "modules/DynamicsCommon.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

const char* const kSwitch[] = {"OFF", "ON"};

int roundUpToBlock(int samples) {
  // Integer division rounds up to a whole block; an exact multiple stays, and 0 is raised to one
  // block by the max below, so there is at least one block to spread an attack over.
  const int rounded = (samples + Limiter::kBlock - 1) / Limiter::kBlock * Limiter::kBlock;
  return std::max(rounded, Limiter::kBlock);
}

// The final clip; NaN (a NaN input, or an infinite one times a zero gain) comes out as 0.
float clip(float x, float low, float high) noexcept {
  if (x > high) return high;
  if (x < low) return low;
  return std::isnan(x) ? 0.0f : x;
}

}  // namespace

// ---- Limiter

Limiter::Limiter(double sampleRate) : sampleRate(sampleRate) {}

void Limiter::recompute() {
  // Lifts a signal held at the threshold to the ceiling: a ceiling of 1.0 and a threshold of 0.5
  // give 2.0. thresholdLin must therefore be up to date before this call.
  makeUpGain = autoGain ? ceiling / thresholdLin : 1.0;

  const double lookahead = std::clamp(lookaheadSec, 0.0, kMaxLookaheadSec);
  // Release is at least as long as the look-ahead, and at least one sample so that the division
  // below is defined. 100 ms at 44100 Hz is about 4410 samples.
  releaseSamples = std::max(1, static_cast<int>(std::max(releaseSec, lookahead) * sampleRate));
  releaseCoef = 1.0 / releaseSamples;

  lookaheadSamples = roundUpToBlock(static_cast<int>(lookahead * sampleRate));
  lookaheadBlocks = lookaheadSamples / kBlock;
  // One block beyond the look-ahead, so that the block to be searched is completely written before
  // analysis reaches it. Stereo is interleaved and needs twice the distance.
  monoWriteOffset = lookaheadSamples + kBlock;
  stereoWriteOffset = 2 * lookaheadSamples + 2 * kBlock;

  if (!delayLine_ || allocatedRate < sampleRate) {
    allocatedRate = static_cast<int>(sampleRate);
    // Room for the longest look-ahead, so a later change never needs new lines.
    const int longest = roundUpToBlock(static_cast<int>(kMaxLookaheadSec * sampleRate));
    // The farthest write lies 2 * longest + 2 * kBlock entries ahead in stereo. As longest is at
    // least one block, four times longest already covers it.
    lineSize = 4 * std::max(lookaheadSamples, longest) + 16384;
    delayLine_.reset(new float[lineSize]);
    gainLine_.reset(new double[lineSize]);
    std::fill(delayLine_.get(), delayLine_.get() + lineSize, 0.0f);
    // 1.0 marks an unused entry: increments are not larger than that, so the min in analyse
    // replaces it.
    std::fill(gainLine_.get(), gainLine_.get() + lineSize, 1.0);
    readIndex = 0;
    gainIndex = 0;
  }
}

void Limiter::reset() noexcept {
  gain = 1.0;
  writeIndex = readIndex = gainIndex = 0;
  // Zero makes the next sample start with an analysis, which fills the current gain entry before
  // it is added.
  blockCountdown = 0;
  if (!delayLine_) return;
  std::fill(delayLine_.get(), delayLine_.get() + lineSize, 0.0f);
  std::fill(gainLine_.get(), gainLine_.get() + lineSize, 1.0);
}

// Every gain-line entry keeps the smallest increment written into it, so a pending attack
// wins over a release and a stronger attack over a weaker one.
void Limiter::analyse(float peak) noexcept {
  // With a threshold of 0.5, a peak of 2.0 gives a target of 0.25. Silence takes the other branch,
  // so there is no division by zero.
  const double target = peak > thresholdLin ? thresholdLin / peak : 1.0;
  double d = target - gain;
  double* line = gainLine_.get();
  int index = gainIndex;
  if (d < 0.0) {
    // Half of the change in the first block, a quarter in the next, ..., the last two
    // equal: the increments add up to d when the peak reaches the output. With a single
    // block the whole change goes into it.
    for (int j = 0; j < lookaheadBlocks - 1; ++j) {
      d *= 0.5;
      // 0.0625 is 1/16, the share of one sample when the entry is added 16 times. From gain 1.0 to
      // 0.5 over three blocks, the blocks take -0.25, -0.125 and -0.125.
      line[index] = std::min(line[index], d * 0.0625);
      index = wrap(index + 1);
    }
    line[index] = std::min(line[index], d * 0.0625);
  } else {
    for (int j = 0; j < lookaheadBlocks; ++j) {
      // A steady rise over releaseSamples, but d is measured again at each block from the gain
      // reached, so recovery slows as it nears the target. A d of 0 writes 0, which holds the
      // gain.
      line[index] = std::min(line[index], d * releaseCoef);
      index = wrap(index + 1);
    }
  }
}

template <int kChannels>
void Limiter::process(float* const (&channels)[kChannels], int count, float* gains) noexcept {
  float* delay = delayLine_.get();
  const int writeOffset = kChannels == 1 ? monoWriteOffset : stereoWriteOffset;
  for (int i = 0; i < count; ++i) {
    writeIndex = wrap(readIndex + writeOffset);
    delay[writeIndex] = channels[0][i];
    if constexpr (kChannels == 2) delay[wrap(writeIndex + 1)] = channels[1][i];
    if (blockCountdown == 0) {
      float hi = 0.0f, lo = 0.0f;
      // The window starts a full look-ahead after the read position and ends just before the
      // sample written above, so its first sample is played when the increments have been used up.
      int index = wrap(readIndex + kChannels * lookaheadSamples);
      // In stereo the window takes in both channels, so the louder one sets a common gain and the
      // balance between them is kept.
      for (int k = 0; k < kChannels * kBlock; ++k) {
        hi = std::max(hi, delay[index]);
        lo = std::min(lo, delay[index]);
        index = wrap(index + 1);
      }
      analyse(std::max(std::fabs(hi), std::fabs(lo)));
      blockCountdown = kBlock;
    }
    gain += gainLine_[gainIndex];
    // A negative gain would turn the signal's polarity.
    if (gain < 0.0) gain = 0.0;
    // The reported gain leaves out the make-up gain and the denormal guard.
    gains[i] = static_cast<float>(gain);
    gain += dynamics::kDenormalGuard;
    float out[kChannels];
    // No wrap is needed for the second channel: in stereo readIndex moves in steps of two from 0
    // and lineSize is even, so readIndex + 1 stays inside the line.
    for (int c = 0; c < kChannels; ++c)
      out[c] = static_cast<float>(gain * (delay[readIndex + c] * makeUpGain));
    readIndex = wrap(readIndex + kChannels);
    for (int c = 0; c < kChannels; ++c)
      channels[c][i] = clip(out[c], static_cast<float>(floor), static_cast<float>(ceiling));
    if (--blockCountdown == 0) {
      // The used entry goes back to neutral; otherwise its old increment would win the min when
      // the ring comes round again.
      gainLine_[gainIndex] = 1.0;
      gainIndex = wrap(gainIndex + 1);
    }
  }
}

void Limiter::processMono(float* samples, int count, float* gains) noexcept {
  // The array length selects the mono or stereo version of process, which overwrites the samples
  // in place.
  float* const channels[1] = {samples};
  process(channels, count, gains);
}

void Limiter::processStereo(float* left, float* right, int count, float* gains) noexcept {
  float* const channels[2] = {left, right};
  process(channels, count, gains);
}

// ---- LimiterModule

LimiterModule::LimiterModule(int typeId, std::string name, double sampleRate, bool stereo,
                             ModuleOwner owner)
    : ADspModule(typeId, std::move(name), static_cast<unsigned>(sampleRate), owner, true),
      stereo_(stereo) {
  // Just one of the two audio outputs is created, matching the callback bound to the input; the
  // gain output is mono in both cases.
  if (stereo_) {
    addInputPinS(
        new InputPinS(this, "In", StereoBinding::of<&LimiterModule::processStereo>(this), false));
    outS_ = new OutputPinS(this, "Out", false);
    addOutputPinS(outS_);
    outS_->setHelpText("LimiterModuleA");
  } else {
    addInputPinM(
        new InputPinM(this, "In", MonoBinding::of<&LimiterModule::processMono>(this), false));
    outM_ = new OutputPinM(this, "Out", false);
    addOutputPinM(outM_);
    outM_->setHelpText("LimiterModuleC");
  }
  gainOut_ = new OutputPinM(this, "Gain", false);
  addOutputPinM(gainOut_);
  gainOut_->setHelpText(stereo_ ? "LimiterModuleB" : "LimiterModuleD");

  thresh_ = new VolParam(this, "Thresh", -60.0f, 0.0f, 0.0f, false, true);
  addParam(thresh_);
  thresh_->setHelpText("LimiterModuleE");
  release_ = new TimeParam(this, "Release", 0.5f, 60000.0f, 100.0f, false, true);
  addParam(release_);
  release_->setRange(0.5f, 500.0f);
  release_->setHelpText("LimiterModuleF");
  lookahead_ = new TimeParam(this, "Lookahead", 0.5f, 10.0f, 3.0f, false, false);
  addParam(lookahead_);
  lookahead_->setHelpText("LimiterModuleG");
  autoGain_ = new EnumParam(this, "AutoGain", kSwitch, 2, false);
  addParam(autoGain_);
  autoGain_->setHelpText("LimiterModuleH");

  engine_ = std::make_unique<Limiter>(getSampleRate());
  Limiter& e = *engine_;
  e.ceiling = 1.0;
  // The engine keeps the values exactly as tick computes them, so the exact comparisons there find
  // no change until a parameter moves.
  e.thresholdDb = thresh_->valueAt(0);
  e.thresholdLin = dynamics::dbToGain(e.thresholdDb);
  e.releaseSec = release_->valueAt(0) * 0.001;
  e.lookaheadSec = lookahead_->valueAt(0) * 0.001;
  e.autoGain = autoGain_->getSelectedIndex() == 1;
  e.recompute();
  e.reset();
  registerSlowTick();
  setHelpText("LimiterModule");
}

// Each setting is compared with the engine's copy, and recompute runs for those that changed. The
// lines already exist and the rate stays the same, so these calls do not allocate.
void LimiterModule::tick(int) {
  Limiter& e = *engine_;
  const double thresh = thresh_->valueAt(0);
  if (thresh != e.thresholdDb) {
    e.thresholdDb = thresh;
    e.thresholdLin = dynamics::dbToGain(thresh);
    e.recompute();
  }
  const double release = release_->valueAt(0) * 0.001;
  if (release != e.releaseSec) {
    e.releaseSec = release;
    e.recompute();
  }
  const double lookahead = lookahead_->valueAt(0) * 0.001;
  if (lookahead != e.lookaheadSec) {
    e.lookaheadSec = lookahead;
    e.recompute();
  }
  const bool autoGain = autoGain_->getSelectedIndex() == 1;
  if (autoGain != e.autoGain) {
    e.autoGain = autoGain;
    e.recompute();
  }
}

void LimiterModule::reset() { engine_->reset(); }

// Clears the delay, so audio from before the silence is not played afterwards. The qualified call
// bypasses any override of reset.
void LimiterModule::silenced() { LimiterModule::reset(); }

int32_t LimiterModule::processMono(const float* buffer, int frames, int32_t tag,
                                   bool silent) noexcept {
  if (silent) return outM_->send(nullptr, dynamics::kBlockFrames, 0, true);
  // Without frames there is no audio to run: changed parameters are taken over and the tag is
  // passed on, raised by getLatency().
  if (frames <= 0) {
    tick(0);
    return outM_->send(nullptr, 0, tag + getLatency(), false);
  }
  const int n = dynamics::blockFrames(frames);
  // The input is const and the engine works in place, so it gets a copy.
  std::memcpy(left_, buffer, sizeof(float) * n);
  engine_->processMono(left_, n, gains_);
  outM_->send(left_, n, tag, false);
  gainOut_->send(gains_, n, tag, false);
  return 0;
}

int32_t LimiterModule::processStereo(const float* left, const float* right, int frames,
                                     int32_t tag, bool silent) noexcept {
  // Silence bypasses the engine, and the gain output is not sent anything.
  if (silent) return outS_->send(nullptr, nullptr, dynamics::kBlockFrames, 0, true);
  if (frames <= 0) {
    tick(0);
    return outS_->send(nullptr, nullptr, 0, tag + getLatency(), false);
  }
  const int n = dynamics::blockFrames(frames);
  std::memcpy(left_, left, sizeof(float) * n);
  std::memcpy(right_, right, sizeof(float) * n);
  engine_->processStereo(left_, right_, n, gains_);
  outS_->send(left_, right_, n, tag, false);
  // Sent after the audio with the same frame count and tag, so gain values and samples line up.
  gainOut_->send(gains_, n, tag, false);
  return 0;
}
