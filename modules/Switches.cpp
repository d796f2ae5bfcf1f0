/*
 * Routes audio blocks between pins according to a selector parameter, in mono or stereo as fixed
 * at construction. In each class tick copies the selector into a plain member, and the pin
 * callbacks read that member when a block arrives, so a new selection takes effect only after the
 * next tick. Switch2 and SwitchN1 gate several inputs onto one output: each input callback passes
 * its block on or drops it. Switch1N works the other way round and keeps fade state that tick
 * starts and processStereo advances, so that old and new output overlap for a while.
 */
#include "modules/Switches.h"
#include "engine/kernel/Blocks.h"

#include "engine/kernel/ParamKinds.h"
#include "engine/kernel/Pins.h"
#include "modules/UtilityCommon.h"

#include <cstdio>
#include <cstring>
#include <utility>

using utility::blockFrames;

namespace {

using blocks::kOffOn;

// A null source or a count of zero or less leaves the target as it was.
void copyBlock(float* to, const float* from, int frames) {
  if (from && frames > 0) std::memcpy(to, from, sizeof(float) * blockFrames(frames));
}

// Only one of the two lists is filled in a given module, so joining them yields the names of the
// pins in use, in pin order. That order makes a selector index equal to a pin index.
std::vector<std::string> namesOf(const std::vector<InputPinM*>& m,
                                 const std::vector<InputPinS*>& s) {
  std::vector<std::string> names;
  for (InputPinM* pin : m) names.push_back(pin->getName());
  for (InputPinS* pin : s) names.push_back(pin->getName());
  return names;
}

std::vector<std::string> namesOf(const std::vector<OutputPinM*>& m,
                                 const std::vector<OutputPinS*>& s) {
  std::vector<std::string> names;
  for (OutputPinM* pin : m) names.push_back(pin->getName());
  for (OutputPinS* pin : s) names.push_back(pin->getName());
  return names;
}

}  // namespace

// ---- Switch2

Switch2::Switch2(int typeId, std::string name, double sampleRate, bool stereo, ModuleOwner owner)
    : ADspModule(typeId, std::move(name), static_cast<unsigned>(sampleRate), owner, true),
      stereo_(stereo) {
  if (stereo_) {
    addInputPinS(new InputPinS(this, "On", StereoBinding::of<&Switch2::onStereo>(this), true));
    addInputPinS(new InputPinS(this, "Off", StereoBinding::of<&Switch2::offStereo>(this), true));
    outS_ = new OutputPinS(this, "Out", true);
    addOutputPinS(outS_);
  } else {
    addInputPinM(new InputPinM(this, "On", MonoBinding::of<&Switch2::onMono>(this), true));
    addInputPinM(new InputPinM(this, "Off", MonoBinding::of<&Switch2::offMono>(this), true));
    outM_ = new OutputPinM(this, "Out", true);
    addOutputPinM(outM_);
  }
  state_ = new EnumParam(this, "State", kOffOn, 2, true);
  addParam(state_);
  registerSlowTick();
  setHelpText("Switch2");
  state_->setHelpText("Switch2A");
}

Switch2::~Switch2() {
  if (ParamClock* clock = getParamClock()) clock->removeObserver(this);
}

void Switch2::tick(int) { on_ = state_->getSelectedIndex() != 0; }

int32_t Switch2::passMono(bool pass, const float* buffer, int frames, int32_t tag,
                          bool silent) noexcept {
  // Both inputs share one output, and on_ is handed in directly for one and negated for the other,
  // so exactly one of them gets past this test for a given on_.
  if (!pass) return -1;
  // Silence is sent without a buffer, as a full block with tag 0, whatever count and tag came in.
  if (silent) return outM_->send(nullptr, utility::kBlockFrames, 0, true);
  copyBlock(left_, buffer, frames);
  return outM_->send(left_, blockFrames(frames), tag, false);
}

int32_t Switch2::passStereo(bool pass, const float* left, const float* right, int frames,
                            int32_t tag, bool silent) noexcept {
  if (!pass) return -1;
  if (silent) return outS_->send(nullptr, nullptr, utility::kBlockFrames, 0, true);
  copyBlock(left_, left, frames);
  copyBlock(right_, right, frames);
  return outS_->send(left_, right_, blockFrames(frames), tag, false);
}

// ---- SwitchN1

template <size_t... K>
void SwitchN1::makeInputs(std::index_sequence<K...>) {
  // The input number is a template argument and must be known at compile time, while ways_ is a
  // runtime value. Bindings are therefore made for all kMaxWays inputs, and the loop creates pins
  // for the first ways_ of them only.
  const MonoBinding monoBindings[] = {MonoBinding::of<&SwitchN1::inputMono<K>>(this)...};
  const StereoBinding stereoBindings[] = {StereoBinding::of<&SwitchN1::inputStereo<K>>(this)...};
  for (int k = 0; k < ways_; ++k) {
    char name[16];
    std::snprintf(name, sizeof name, "In %d", k + 1);
    if (stereo_) {
      auto* pin = new InputPinS(this, name, stereoBindings[k], true);
      addInputPinS(pin);
      inputsS_.push_back(pin);
    } else {
      auto* pin = new InputPinM(this, name, monoBindings[k], true);
      addInputPinM(pin);
      inputsM_.push_back(pin);
    }
  }
}

SwitchN1::SwitchN1(int typeId, std::string name, double sampleRate, bool stereo,
                   ModuleOwner owner, int ways)
    : ADspModule(typeId, std::move(name), static_cast<unsigned>(sampleRate), owner, true),
      stereo_(stereo),
      ways_(std::clamp(ways, 1, kMaxWays)) {
  makeInputs(std::make_index_sequence<kMaxWays>{});
  // Observing the pins is what brings a change on them to update, which rebuilds the selector
  // entries.
  for (InputPinM* pin : inputsM_) pin->addObserver(this);
  for (InputPinS* pin : inputsS_) pin->addObserver(this);
  if (stereo_) {
    outS_ = new OutputPinS(this, "Output", true);
    addOutputPinS(outS_);
  } else {
    outM_ = new OutputPinM(this, "Output", true);
    addOutputPinM(outM_);
  }
  // The entries are read from the pins, so the inputs have to exist before this parameter is made.
  state_ = new EnumParam(this, "State", namesOf(inputsM_, inputsS_), true);
  addParam(state_);
  registerSlowTick();
  setHelpText("SwitchN1");
  state_->setHelpText("SwitchN1A");
  // Blocks that arrive before the first tick already find the parameter's own selection.
  selected_ = state_->getSelectedIndex();
}

SwitchN1::~SwitchN1() {
  if (ParamClock* clock = getParamClock()) clock->removeObserver(this);
  // The pins hold a pointer to this object as observer, which must be gone before the object is.
  for (InputPinM* pin : inputsM_) pin->removeObserver(this);
  for (InputPinS* pin : inputsS_) pin->removeObserver(this);
}

void SwitchN1::tick(int) { selected_ = state_->getSelectedIndex(); }

void SwitchN1::update(Observable*, int) { state_->setEntries(namesOf(inputsM_, inputsS_)); }

int32_t SwitchN1::passMono(int k, const float* buffer, int frames, int32_t tag,
                           bool silent) noexcept {
  // Every input calls in with its own index; blocks from inputs that are not selected end here
  // without reaching the output.
  if (k != selected_) return 0;
  if (!silent && frames != 0 && buffer) {
    copyBlock(left_, buffer, frames);
    return outM_->send(left_, blockFrames(frames), tag, false);
  }
  // Unlike Switch2, this passes the incoming count and tag on with the silent flag.
  return outM_->send(nullptr, frames, tag, silent);
}

int32_t SwitchN1::passStereo(int k, const float* left, const float* right, int frames,
                             int32_t tag, bool silent) noexcept {
  if (k != selected_) return 0;
  if (!silent && frames != 0 && left && right) {
    copyBlock(left_, left, frames);
    copyBlock(right_, right, frames);
    return outS_->send(left_, right_, blockFrames(frames), tag, false);
  }
  return outS_->send(nullptr, nullptr, frames, tag, silent);
}

// ---- Switch1N

Switch1N::Switch1N(int typeId, std::string name, double sampleRate, bool stereo,
                   ModuleOwner owner, int ways)
    : ADspModule(typeId, std::move(name), static_cast<unsigned>(sampleRate), owner, true),
      ways_(std::clamp(ways, 1, kMaxWays)),
      stereo_(stereo) {
  if (stereo_) {
    addInputPinS(new InputPinS(this, "In", StereoBinding::of<&Switch1N::processStereo>(this), true));
  } else {
    addInputPinM(new InputPinM(this, "In", MonoBinding::of<&Switch1N::processMono>(this), true));
  }
  for (int j = 0; j < ways_; ++j) {
    char name[16];
    // Output names count from 0, while the inputs of SwitchN1 count from 1.
    std::snprintf(name, sizeof name, "Out %d", j);
    if (stereo_) {
      auto* pin = new OutputPinS(this, name, true);
      addOutputPinS(pin);
      outputsS_.push_back(pin);
      pin->addObserver(this);
    } else {
      auto* pin = new OutputPinM(this, name, true);
      addOutputPinM(pin);
      outputsM_.push_back(pin);
      pin->addObserver(this);
    }
  }
  state_ = new EnumParam(this, "State", namesOf(outputsM_, outputsS_), true);
  addParam(state_);
  smooth_ = new TimeParam(this, "Smooth", 0.0f, 1000.0f, 10.0f, true, true);
  addParam(smooth_);
  smooth_->setRange(0.0f, 50.0f);
  registerSlowTick();
  setHelpText("Switch1N");
  state_->setHelpText("Switch1NA");
  smooth_->setHelpText("Switch1NB");
}

Switch1N::~Switch1N() {
  if (ParamClock* clock = getParamClock()) clock->removeObserver(this);
  for (OutputPinM* pin : outputsM_) pin->removeObserver(this);
  for (OutputPinS* pin : outputsS_) pin->removeObserver(this);
}

void Switch1N::tick(int) {
  // Milliseconds to samples, limited to 0 through 2^30: 10 ms at 48000 Hz gives 480, and so a gain
  // step of 1/480.
  fadeLength_ = utility::truncClamped(
      static_cast<double>(smooth_->valueAt(0)) * getSampleRate() / 1000.0, 0, 1 << 30);
  const int selected = state_->getSelectedIndex();
  // A change during a running fade starts over: the output that was fading in becomes the one
  // fading out, from full gain, and the earlier fading output is dropped. On the first tick
  // current_ is -1, so the selected output fades in with no partner.
  if (selected != current_) {
    fading_ = current_;
    remaining_ = fadeLength_;
    current_ = selected;
    // A zero length switches at once: the step is never used then.
    step_ = fadeLength_ > 0 ? 1.0f / static_cast<float>(fadeLength_) : 1.0f;
    fadeOut_ = 1.0f;
    fadeIn_ = 0.0f;
    // The flags depend on current_, fading_ and remaining_, so all three must be set by now.
    updateOutputFlags();
  }
  // Handled after the selection, so a fade started in this same tick is cut short as well and the
  // new output plays at full gain.
  if (resetPending_) {
    remaining_ = 0;
    resetPending_ = false;
  }
}

void Switch1N::update(Observable*, int) { state_->setEntries(namesOf(outputsM_, outputsS_)); }

void Switch1N::propagateFlag(ADspConnectable*, bool muted) {
  // Kept because the flags are worked out again on each switch and at the end of a fade, when the
  // state of the input is not passed in.
  heldIdle_ = muted;
  updateOutputFlags();
}

// Takes over the loaded selection at once instead of leaving current_ at -1 until the clock calls.
void Switch1N::onEffectLoaded() { tick(0); }

void Switch1N::reset() { resetPending_ = true; }

void Switch1N::rearm() { resetPending_ = true; }

// An output counts as active when it is the current one or is still fading out; the others are
// flagged idle, and all of them are when the input itself is idle.
void Switch1N::updateOutputFlags() {
  for (int j = 0; j < ways_; ++j) {
    const bool active = j == current_ || (j == fading_ && remaining_ > 0);
    const bool idle = heldIdle_ || !active;
    if (stereo_) outputsS_[j]->propagateFlag(idle);
    else outputsM_[j]->propagateFlag(idle);
  }
}

int32_t Switch1N::sendTo(int output, const float* left, const float* right, int frames,
                         int32_t tag, bool silent) noexcept {
  // Covers the time before the first tick, when current_ is still -1.
  if (output < 0 || output >= ways_) return -1;
  if (stereo_) return outputsS_[output]->send(left, right, frames, tag, silent);
  return outputsM_[output]->send(left, frames, tag, silent);
}

int32_t Switch1N::processMono(const float* buffer, int frames, int32_t tag, bool silent) noexcept {
  // Mono shares the stereo path: with stereo_ false the right channel is neither computed nor
  // sent.
  return processStereo(buffer, nullptr, frames, tag, silent);
}

int32_t Switch1N::processStereo(const float* left, const float* right, int frames, int32_t tag,
                                bool silent) noexcept {
  // Silence goes to the current output only and leaves the fade where it is; the next audible
  // block carries on from the same gains.
  if (silent || frames == 0 || !left) return sendTo(current_, nullptr, nullptr, frames, tag, silent);
  const int n = blockFrames(frames);
  const bool both = stereo_ && right;
  if (remaining_ <= 0) {
    copyBlock(newLeft_, left, n);
    if (both) copyBlock(newRight_, right, n);
    return sendTo(current_, newLeft_, newRight_, n, tag, false);
  }
  // The gains are worked on in locals and stored after the loop, so the ramp continues across
  // blocks. With a fade length of 4 the old output gets 1, 0.75, 0.5, 0.25 and then 0, the new one
  // 0, 0.25, 0.5, 0.75 and then 1.
  float out = fadeOut_;
  float in = fadeIn_;
  for (int t = 0; t < n; ++t) {
    newLeft_[t] = left[t] * in;
    oldLeft_[t] = left[t] * out;
    if (both) {
      newRight_[t] = right[t] * in;
      oldRight_[t] = right[t] * out;
    }
    out -= step_;
    if (out < 0.0f) out = 0.0f;
    in += step_;
    if (in > 1.0f) in = 1.0f;
    // Counts every frame of the block, also those past the end of the fade, so it can drop below
    // zero: length 4 with 8 frames ends at -4. Tests on it therefore use <= 0 or > 0.
    --remaining_;
  }
  fadeOut_ = out;
  fadeIn_ = in;
  const int32_t oldResult = fading_ >= 0 ? sendTo(fading_, oldLeft_, oldRight_, n, tag, false) : 0;
  const int32_t newResult = sendTo(current_, newLeft_, newRight_, n, tag, false);
  // The old output has received its last faded block above and can now be flagged idle.
  if (remaining_ <= 0) {
    fading_ = -1;
    updateOutputFlags();
  }
  return utility::largerResult(oldResult, newResult);
}
