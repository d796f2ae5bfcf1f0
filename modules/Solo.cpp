/*
 * Forwards each of eight inputs to the output of the same number, or drops the block when another
 * channel is soloed and this one is not. tick() reads the buttons into soloOn_ and anySolo_, which
 * passes() consults for every incoming block. The same state, joined with the idle flag kept per
 * input, decides what flagOutput() reports downstream.
 */
#include "modules/Solo.h"

#include "engine/kernel/ParamKinds.h"
#include "engine/kernel/Pins.h"

#include <cstdio>

// The channel number is a template argument of the handlers, so the pack expands into one binding
// per channel. The loop can then pick them with a runtime index.
template <size_t... K>
void Solo::makeInputs(std::index_sequence<K...>) {
  const MonoBinding mono[] = {MonoBinding::of<&Solo::inputMono<K>>(this)...};
  const StereoBinding stereo[] = {StereoBinding::of<&Solo::inputStereo<K>>(this)...};
  for (int n = 0; n < kChannels; ++n) {
    char label[16];
    std::snprintf(label, sizeof label, "In %d", n + 1);
    if (stereo_) {
      inS_[n] = new InputPinS(this, label, stereo[n], true);
      addInputPinS(inS_[n]);
    } else {
      inM_[n] = new InputPinM(this, label, mono[n], true);
      addInputPinM(inM_[n]);
    }
  }
}

Solo::Solo(int typeId, std::string name, double sampleRate, ModuleOwner owner, bool stereo)
    : ADspModule(typeId, std::move(name), static_cast<unsigned>(sampleRate), owner, true),
      stereo_(stereo) {
  // The buttons start at 0, so the first tick finds every channel changed and flags all outputs
  // once. Until then anySolo_ is false and everything passes.
  for (bool& on : soloOn_) on = true;
  makeInputs(std::make_index_sequence<kChannels>{});
  for (int n = 0; n < kChannels; ++n) {
    char label[16];
    std::snprintf(label, sizeof label, "Out %d", n + 1);
    if (stereo_) {
      outS_[n] = new OutputPinS(this, label, true);
      addOutputPinS(outS_[n]);
    } else {
      outM_[n] = new OutputPinM(this, label, true);
      addOutputPinM(outM_[n]);
    }
  }
  for (int n = 0; n < kChannels; ++n) {
    char label[24];
    std::snprintf(label, sizeof label, "Solo %d", n + 1);
    solo_[n] = new IntegerParam(this, label, 0.0f, 1.0f, 0.0f, true, true);
    addParam(solo_[n]);
  }
  registerSlowTick();
  setQuietTicks();
}

Solo::~Solo() {
  if (ParamClock* clock = getParamClock()) clock->removeObserver(this);
}

void Solo::flagOutput(int channel) {
  // An output is idle when its input is, or when solo mutes it. Keeping inputIdle_ lets tick()
  // work this out again without a new flag from the input.
  const bool idle = inputIdle_[channel] || (anySolo_ && !soloOn_[channel]);
  if (stereo_) outS_[channel]->propagateFlag(idle);
  else outM_[channel]->propagateFlag(idle);
}

void Solo::propagateFlag(ADspConnectable* input, bool muted) {
  for (int n = 0; n < kChannels; ++n) {
    const ADspConnectable* pin = stereo_ ? static_cast<ADspConnectable*>(inS_[n])
                                         : static_cast<ADspConnectable*>(inM_[n]);
    if (pin != input) continue;
    inputIdle_[n] = muted;
    flagOutput(n);
  }
}

void Solo::tick(int) {
  anySolo_ = false;
  bool changed = false;
  for (int n = 0; n < kChannels; ++n) {
    const bool on = solo_[n]->valueAt(0) == 1.0f;
    if (on != soloOn_[n]) {
      soloOn_[n] = on;
      changed = true;
    }
    if (soloOn_[n]) anySolo_ = true;
  }
  // One button can change the state of every other channel: soloing channel 3 alone mutes the
  // remaining seven. All outputs are therefore flagged again, and only after the loop, when
  // anySolo_ is final.
  if (changed)
    for (int n = 0; n < kChannels; ++n) flagOutput(n);
}
