/*
 * Runs delay lines with feedback as all-pass and comb filters, singly or as banks of stages, in
 * mono or stereo. The constructors make the pins and parameters and allocate the lines at full
 * size; tick turns parameter values into lengths and coefficients, and the process callbacks pass
 * each block through the shared kernels and send the result on. An all-pass clears its lines when
 * a length changes, while a comb keeps its content. That difference decides how much each reset
 * has to clear.
 */
#include "modules/CombAllpass.h"
#include "modules/CombAllpassKernels.h"

#include "engine/kernel/Param.h"
#include "engine/kernel/Pins.h"
#include "modules/DynamicsCommon.h"
#include "modules/RoutingCommon.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

using routing::allpassesStereo;
using routing::allpassLine;
using routing::blockFrames;
using routing::combsMono;
using routing::combsStereo;
using routing::CombSettings;
using routing::FilterLine;
using routing::kBlockFrames;
using routing::kMaxLineLength;
using routing::kMaxStages;

// One zeroed allocation holds both channels, the right half starting kMaxLineLength floats after
// the left. entries owns the memory; left and right only point into it, so they are not usable
// before this call.
void FilterLine::allocate() {
  entries.reset(new float[2 * kMaxLineLength]());
  left = entries.get();
  right = left + kMaxLineLength;
}

// The count is capped so that filling the left half cannot run into the right one. It covers
// entries from the start of the line, wherever the position stands.
void FilterLine::clear(uint32_t count) noexcept {
  count = std::min(count, kMaxLineLength);
  std::fill(left, left + count, 0.0f);
  std::fill(right, right + count, 0.0f);
}

// Entry i holds the damping to the power i + 1: 0.5 gives 0.5, 0.25, 0.125 and so on. The running
// product stays in double, so an entry set to 0 does not disturb the product and float rounding
// does not build up. damp is taken from the first entry and so gets the same cut to 0, while
// undamp comes from the raw value.
void routing::CombSettings::set(float feedbackValue, float dampValue) noexcept {
  feedback = feedbackValue;
  undamp = 1.0f - dampValue;
  double power = 1.0;
  for (float& entry : dampPowers) {
    power *= dampValue;
    // A power below the guard's span counts as 0: its term is under 2^-40 of the state,
    // and its products stay out of denormals.
    entry = std::fabs(power) < dynamics::kGuardSpan ? 0.0f : static_cast<float>(power);
  }
  damp = dampPowers[0];
}

// Only the pins of the chosen width are made, and only the matching output pointer is set here.
// Each process callback uses the output of its own width, so the binding and the pointer must stay
// paired.
void routing::LineModule::addInOut(bool stereo, MonoBinding mono, StereoBinding stereoIn) {
  if (stereo) {
    addInputPinS(new InputPinS(this, "In", stereoIn, false));
    stereoOut_ = new OutputPinS(this, "Out", false);
    addOutputPinS(stereoOut_);
  } else {
    addInputPinM(new InputPinM(this, "In", mono, false));
    monoOut_ = new OutputPinM(this, "Out", false);
    addOutputPinM(monoOut_);
  }
}

namespace {

// A length parameter as whole samples within the line.
uint32_t lineLengthOf(const ADspParam* param) {
  // The fraction is dropped, so 500.9 gives 500 samples. The lower bound of 1 means a length set
  // by a tick is never 0, and the upper bound keeps it within the allocated half.
  const float v = std::trunc(param->valueAt(0));
  return static_cast<uint32_t>(std::clamp(v, 1.0f, static_cast<float>(kMaxLineLength)));
}

std::string stageName(int stage) {
  char text[32];
  std::snprintf(text, sizeof text, "Length%d", stage);
  return text;
}

}  // namespace

// The clamp keeps loops over stageCount_ within kMaxStages, and a negative count becomes an empty
// bank.
routing::LineBank::LineBank(int typeId, std::string name, double sampleRate, ModuleOwner owner,
                            int stages)
    : LineModule(typeId, std::move(name), static_cast<unsigned>(sampleRate), owner, true),
      stageCount_(std::clamp(stages, 0, kMaxStages)) {}

// The derived constructors call this before any tick, since tick reads lengths_ for each stage.
void routing::LineBank::addLengthParams(const char* helpText) {
  for (int s = 0; s < stageCount_; ++s) {
    lengths_[s] = new ADspParam(this, stageName(s), 1.0f, 2000.0f, 500.0f, false, false);
    addParam(lengths_[s]);
    lengths_[s]->setHelpText(helpText);
  }
}

// ---- AllPass

AllPass::AllPass(int typeId, std::string name, double sampleRate, ModuleOwner owner, bool stereo)
    : LineModule(typeId, std::move(name), static_cast<unsigned>(sampleRate), owner, true) {
  addInOut(stereo, MonoBinding::of<&AllPass::processMono>(this),
           StereoBinding::of<&AllPass::processStereo>(this));
  length_ = new ADspParam(this, "Length", 1.0f, 2000.0f, 500.0f, false, false);
  addParam(length_);
  length_->setHelpText("AllPassA");
  feedbackParam_ = new ADspParam(this, "Feedback", 0.0f, 1.0f, 0.5f, false, true);
  addParam(feedbackParam_);
  feedbackParam_->setHelpText("AllPassB");
  setHelpText("AllPass");
  // The line is sized for the longest length here, so a block that arrives before the
  // first tick finds it, and a new length never allocates on the audio thread.
  line_.allocate();
  // Sets the length and feedback at once rather than at the first clock tick. It must come after
  // the parameters are made and the line is allocated, because it reads the former and may clear
  // the latter through reset.
  tick(1);
  reset();
  registerSlowTick();
  setQuietTicks();
}

// Clearing only the current length is enough, because a longer one is set only in tick, which
// resets again with the new length in place.
void AllPass::reset() {
  line_.clear(line_.length);
  line_.position = 0;
}

// The qualified name calls this class's own reset without virtual dispatch.
void AllPass::silenced() { AllPass::reset(); }

void AllPass::tick(int) {
  const uint32_t length = lineLengthOf(length_);
  if (length != line_.length) {
    // The new length is stored before the reset so that the clear covers all of it: going from 500
    // to 800 clears 800 entries. The reset also returns the position to 0, so it cannot lie beyond
    // a line that became shorter.
    line_.length = length;
    reset();
  }
  feedback_ = feedbackParam_->valueAt(0);
}

int32_t AllPass::processMono(const float* buffer, int frames, int32_t tag, bool silent) noexcept {
  // A silent block is answered without stepping the line, so its content and position stay as they
  // are.
  if (silent) return monoOut_->send(nullptr, kBlockFrames, 0, true);
  const int n = blockFrames(frames);
  float out[kBlockFrames];
  line_.position = allpassLine(line_.left, line_.position, line_.length, feedback_, buffer, out, n);
  return monoOut_->send(out, n, tag, false);
}

int32_t AllPass::processStereo(const float* left, const float* right, int frames, int32_t tag,
                               bool silent) noexcept {
  if (silent) return stereoOut_->send(nullptr, nullptr, kBlockFrames, 0, true);
  const int n = blockFrames(frames);
  float outL[kBlockFrames];
  float outR[kBlockFrames];
  // Both channels step the same index once per frame.
  const uint32_t start = line_.position;
  allpassLine(line_.left, start, line_.length, feedback_, left, outL, n);
  line_.position = allpassLine(line_.right, start, line_.length, feedback_, right, outR, n);
  return stereoOut_->send(outL, outR, n, tag, false);
}

// ---- AllPassBank

AllPassBank::AllPassBank(int typeId, std::string name, double sampleRate, ModuleOwner owner,
                         bool stereo, int stages)
    : LineBank(typeId, std::move(name), sampleRate, owner, stages) {
  addInOut(stereo, MonoBinding::of<&AllPassBank::processMono>(this),
           StereoBinding::of<&AllPassBank::processStereo>(this));
  addLengthParams("AllPassBankB");
  feedbackParam_ = new ADspParam(this, "Feedback", 0.0f, 1.0f, 0.5f, false, true);
  addParam(feedbackParam_);
  feedbackParam_->setHelpText("AllPassBankA");
  setHelpText("AllPassBank");
  for (int s = 0; s < stageCount_; ++s) stages_[s].allocate();
  tick(1);
  reset();
  registerSlowTick();
  setQuietTicks();
}

void AllPassBank::reset() {
  for (int s = 0; s < stageCount_; ++s) {
    stages_[s].clear(stages_[s].length);
    stages_[s].position = 0;
  }
}

void AllPassBank::silenced() { AllPassBank::reset(); }

// A change in one stage clears the whole bank. If stages 0 and 2 both change, the bank is reset
// twice; the first reset still uses the old length of stage 2, and the second covers the new one.
void AllPassBank::tick(int) {
  for (int s = 0; s < stageCount_; ++s) {
    const uint32_t length = lineLengthOf(lengths_[s]);
    if (length != stages_[s].length) {
      stages_[s].length = length;
      reset();
    }
  }
  feedback_ = feedbackParam_->valueAt(0);
}

int32_t AllPassBank::processMono(const float* buffer, int frames, int32_t tag,
                                 bool silent) noexcept {
  if (silent) return monoOut_->send(nullptr, kBlockFrames, 0, true);
  const int n = blockFrames(frames);
  float block[kBlockFrames];
  // The input is const and the stages work in place, so they run on a copy. With no stages the
  // copy goes out unchanged.
  std::copy(buffer, buffer + n, block);
  for (int s = 0; s < stageCount_; ++s) {
    FilterLine& st = stages_[s];
    // The block is both input and output, which puts the stages in series: each one filters what
    // the stage before it left.
    st.position = allpassLine(st.left, st.position, st.length, feedback_, block, block, n);
  }
  return monoOut_->send(block, n, tag, false);
}

int32_t AllPassBank::processStereo(const float* left, const float* right, int frames, int32_t tag,
                                   bool silent) noexcept {
  if (silent) return stereoOut_->send(nullptr, nullptr, kBlockFrames, 0, true);
  const int n = blockFrames(frames);
  float blockL[kBlockFrames];
  float blockR[kBlockFrames];
  // Unlike the mono path, no position is stored back here, as the helper is handed the stages
  // themselves.
  allpassesStereo(stages_, stageCount_, feedback_, left, right, blockL, blockR, n);
  return stereoOut_->send(blockL, blockR, n, tag, false);
}

// ---- Comb

Comb::Comb(int typeId, std::string name, double sampleRate, ModuleOwner owner, bool stereo)
    : LineModule(typeId, std::move(name), static_cast<unsigned>(sampleRate), owner, true) {
  addInOut(stereo, MonoBinding::of<&Comb::processMono>(this),
           StereoBinding::of<&Comb::processStereo>(this));
  length_ = new ADspParam(this, "Length", 1.0f, 2000.0f, 500.0f, false, false);
  addParam(length_);
  length_->setHelpText("CombA");
  feedbackParam_ = new ADspParam(this, "Feedback", 0.0f, 1.0f, 0.5f, false, true);
  addParam(feedbackParam_);
  feedbackParam_->setHelpText("CombB");
  dampParam_ = new ADspParam(this, "Damp", 0.0f, 1.0f, 0.5f, false, true);
  addParam(dampParam_);
  dampParam_->setHelpText("CombC");
  setHelpText("Comb");
  // Damping starts from the "Damp" default; the length stays 0 until the first tick.
  settings_.set(0.0f, dampParam_->getDefaultValue());
  line_.allocate();
  reset();
  registerSlowTick();
  setQuietTicks();
}

// The whole line is cleared, not just its current length, because tick can lengthen a comb without
// a reset and old samples further along would then come back into play. The damping filter's state
// for both channels is cleared with it.
void Comb::reset() {
  line_.clear(kMaxLineLength);
  line_.filterL = line_.filterR = 0.0f;
  line_.position = 0;
}

void Comb::silenced() { Comb::reset(); }

// A new length leaves the samples, the position and the filter state alone, so moving the
// parameter does not cut off what the line holds.
void Comb::tick(int) {
  line_.length = lineLengthOf(length_);
  settings_.set(feedbackParam_->valueAt(0), dampParam_->valueAt(0));
}

int32_t Comb::processMono(const float* buffer, int frames, int32_t tag, bool silent) noexcept {
  if (silent) return monoOut_->send(nullptr, kBlockFrames, 0, true);
  const int n = blockFrames(frames);
  float out[kBlockFrames];
  // A single comb is run as a bank of one through the same kernel as CombBank.
  combsMono(&line_, 1, settings_, buffer, out, n);
  return monoOut_->send(out, n, tag, false);
}

int32_t Comb::processStereo(const float* left, const float* right, int frames, int32_t tag,
                            bool silent) noexcept {
  if (silent) return stereoOut_->send(nullptr, nullptr, kBlockFrames, 0, true);
  const int n = blockFrames(frames);
  float outL[kBlockFrames];
  float outR[kBlockFrames];
  combsStereo(&line_, 1, settings_, left, right, outL, outR, n);
  return stereoOut_->send(outL, outR, n, tag, false);
}

// ---- CombBank

CombBank::CombBank(int typeId, std::string name, double sampleRate, ModuleOwner owner,
                   bool stereo, int stages)
    : LineBank(typeId, std::move(name), sampleRate, owner, stages) {
  addInOut(stereo, MonoBinding::of<&CombBank::processMono>(this),
           StereoBinding::of<&CombBank::processStereo>(this));
  addLengthParams("CombBankC");
  feedbackParam_ = new ADspParam(this, "Feedback", 0.0f, 1.0f, 0.5f, false, true);
  addParam(feedbackParam_);
  feedbackParam_->setHelpText("CombBankA");
  dampParam_ = new ADspParam(this, "Damp", 0.0f, 1.0f, 0.5f, false, true);
  addParam(dampParam_);
  dampParam_->setHelpText("CombBankB");
  setHelpText("CombBank");
  // Feedback is 0 until the first tick reads the parameter; no tick is run in this constructor,
  // unlike in the all-pass bank.
  settings_.set(0.0f, dampParam_->getDefaultValue());
  for (int s = 0; s < stageCount_; ++s) stages_[s].allocate();
  reset();
  registerSlowTick();
  setQuietTicks();
}

// Each stage is cleared at full size for the same reason as in Comb: its length may grow later
// without a reset.
void CombBank::reset() {
  for (int s = 0; s < stageCount_; ++s) {
    stages_[s].clear(kMaxLineLength);
    stages_[s].filterL = stages_[s].filterR = 0.0f;
    stages_[s].position = 0;
  }
}

void CombBank::silenced() { CombBank::reset(); }

// The stages differ only in length; one feedback and damping setting serves them all, so the
// powers are computed once per tick.
void CombBank::tick(int) {
  for (int s = 0; s < stageCount_; ++s) stages_[s].length = lineLengthOf(lengths_[s]);
  settings_.set(feedbackParam_->valueAt(0), dampParam_->valueAt(0));
}

int32_t CombBank::processMono(const float* buffer, int frames, int32_t tag, bool silent) noexcept {
  if (silent) return monoOut_->send(nullptr, kBlockFrames, 0, true);
  const int n = blockFrames(frames);
  float block[kBlockFrames];
  combsMono(stages_, stageCount_, settings_, buffer, block, n);
  return monoOut_->send(block, n, tag, false);
}

int32_t CombBank::processStereo(const float* left, const float* right, int frames, int32_t tag,
                                bool silent) noexcept {
  if (silent) return stereoOut_->send(nullptr, nullptr, kBlockFrames, 0, true);
  const int n = blockFrames(frames);
  float blockL[kBlockFrames];
  float blockR[kBlockFrames];
  combsStereo(stages_, stageCount_, settings_, left, right, blockL, blockR, n);
  return stereoOut_->send(blockL, blockR, n, tag, false);
}
