/*
 * Turns MIDI messages into signals sent once per block. A message is only filtered and stored as a
 * target when it arrives; the block call then moves the current value toward that target sample by
 * sample and sends the result. Slow ticks turn smoothing times in milliseconds into coefficients,
 * and a new sample rate derives them again, since they depend on both. Both modules sign on with
 * the root compound in the constructor and must sign off from it and from the parameter clock
 * before they die.
 */
#include "modules/MidiModules.h"

#include "engine/graph/CompoundModule.h"
#include "engine/kernel/ParamKinds.h"
#include "engine/kernel/Pins.h"
#include "modules/UtilityCommon.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

const char* const kChannels[] = {"Any", "1", "2",  "3",  "4",  "5",  "6",  "7", "8",
                                 "9",   "10", "11", "12", "13", "14", "15", "16"};

// "Any" (entry 0) takes every channel; entry k takes status channel k - 1.
bool channelMatches(const EnumParam* channel, uint8_t status) {
  // Entries count from 1 and the status nibble from 0: status 0x93 has nibble 3 and matches entry
  // 4.
  const int k = channel->getSelectedIndex();
  return k <= 0 || (status & 0x0F) + 1 == k;
}

// One one-pole step; a zero coefficient jumps to the target.
inline float follow(float value, float target, float coefficient) {
  if (coefficient == 0.0f) return target;
  // The tiny constant keeps a value that decays toward 0 out of the slow denormal range; beside
  // ordinary values it vanishes in float rounding.
  return coefficient * value + (1.0f - coefficient) * target + 1e-20f;
}

}  // namespace

float smoothingCoefficient(float ms, double sampleRate) {
  // The negated comparisons also catch NaN, which gives 0 just as a zero or negative time or rate
  // does.
  if (!(ms > 0.0f) || !(sampleRate > 0.0)) return 0.0f;
  // 30 ms at 48000 Hz gives exp(-1000 / 1440000), about 0.99931, so after 1440 samples (30 ms)
  // about 37 percent of the distance to the target is left.
  return static_cast<float>(std::exp(-1000.0 / (static_cast<double>(ms) * sampleRate)));
}

// ---- MidiController

MidiController::MidiController(int typeId, std::string name, double sampleRate,
                               ModuleOwner owner)
    : ADspModule(typeId, std::move(name), static_cast<unsigned>(sampleRate), owner, true),
      root_(owner.rootCompound()) {
  if (root_) root_->addMidiReceiver(this);
  channel_ = new EnumParam(this, "Channel", kChannels, 17, true);
  addParam(channel_);
  controller_ = new IntegerParam(this, "Controller", 0.0f, 127.0f, 0.0f, true, false);
  addParam(controller_);
  min_ = new ADspParam(this, "Min", -100000.0f, 100000.0f, 0.0f, true, true);
  addParam(min_);
  min_->setRange(0.0f, 20000.0f);
  max_ = new ADspParam(this, "Max", -100000.0f, 100000.0f, 1.0f, true, true);
  addParam(max_);
  max_->setRange(0.0f, 20000.0f);
  smooth_ = new ADspParam(this, "Smooth", 0.0f, 100.0f, 30.0f, true, true);
  addParam(smooth_);
  registerSlowTick();
  out_ = new OutputPinM(this, "Out", true);
  addOutputPinM(out_);
  setHelpText("MidiController");
  channel_->setHelpText("MidiControllerA");
  controller_->setHelpText("MidiControllerB");
  min_->setHelpText("MidiControllerD");
  max_->setHelpText("MidiControllerD");
  smooth_->setHelpText("MidiControllerC");
}

MidiController::~MidiController() {
  if (ParamClock* clock = getParamClock()) clock->removeObserver(this);
  if (root_) root_->removeMidiReceiver(this);
}

// Answers true only when channel, message kind and controller number all match. Only the target
// changes here; the output follows in processBlock.
bool MidiController::receiveMidi(uint8_t status, uint8_t data1, uint8_t data2, int32_t, bool) {
  if (!channelMatches(channel_, status)) return false;
  if ((status & 0xF0) != 0xB0) return false;
  if ((data1 & 0x7F) != utility::truncClamped(controller_->valueAt(0), 0, 127)) return false;
  // The limits are read as the message arrives, so moving "Min" or "Max" later shifts nothing
  // until the next matching message.
  const float lo = min_->valueAt(0);
  const float hi = max_->valueAt(0);
  // With limits 0 and 1, data 64 gives 64 / 127, about 0.504. A "Min" above "Max" turns the
  // direction round.
  target_ = lo + (hi - lo) * static_cast<float>(data2 & 0x7F) / 127.0f;
  return true;
}

void MidiController::tick(int) {
  const float s = smooth_->valueAt(0);
  // The stored time begins at -1, outside the parameter's range, so the first tick derives the
  // coefficient. Until then it is 1 and the output holds still.
  if (s == smoothTime_) return;
  smoothTime_ = s;
  coefficient_ = smoothingCoefficient(s, getSampleRate());
}

// As a new module: no controller value received.
void MidiController::reset() {
  // The coefficient stays, since it depends on "Smooth" and the rate and not on received messages.
  target_ = 0.0f;
  output_ = 0.0f;
}

void MidiController::setSampleRate(unsigned rate) {
  ADspModule::setSampleRate(rate);
  // Before the first tick there is no time to derive from, and that tick will use the new rate.
  if (smoothTime_ >= 0.0f) coefficient_ = smoothingCoefficient(smoothTime_, getSampleRate());
}

void MidiController::processBlock(int frames) {
  const int n = utility::blockFrames(frames);
  for (int i = 0; i < n; ++i) {
    output_ = follow(output_, target_, coefficient_);
    block_[i] = output_;
  }
  out_->send(block_, n, 0, false);
}

// ---- MidiNote

MidiNote::MidiNote(int typeId, std::string name, double sampleRate, ModuleOwner owner)
    : ADspModule(typeId, std::move(name), static_cast<unsigned>(sampleRate), owner, true),
      root_(owner.rootCompound()) {
  if (root_) root_->addMidiReceiver(this);
  channel_ = new EnumParam(this, "Channel", kChannels, 17, true);
  addParam(channel_);
  legato_ = new ADspParam(this, "Legato", 0.0f, 1000.0f, 0.0f, true, true);
  addParam(legato_);
  bendRange_ = new IntegerParam(this, "Pitchbend", 0.0f, 12.0f, 2.0f, true, false);
  addParam(bendRange_);
  smooth_ = new ADspParam(this, "Smooth", 0.0f, 100.0f, 30.0f, true, true);
  addParam(smooth_);
  registerSlowTick();
  gateOut_ = new OutputPinM(this, "Gate", true);
  addOutputPinM(gateOut_);
  freqOut_ = new OutputPinM(this, "Freq", true);
  addOutputPinM(freqOut_);
  setHelpText("MidiNote");
  channel_->setHelpText("MidiNoteA");
  legato_->setHelpText("MidiNoteF");
  bendRange_->setHelpText("MidiNoteD");
  smooth_->setHelpText("MidiNoteE");
  gateOut_->setHelpText("MidiNoteB");
  freqOut_->setHelpText("MidiNoteC");
  // Glide and bend move smoothly from the first block, before the first slow tick.
  updateCoefficients();
}

MidiNote::~MidiNote() {
  if (ParamClock* clock = getParamClock()) clock->removeObserver(this);
  if (root_) root_->removeMidiReceiver(this);
}

// Answering false leaves the message to others. A note-on over an open gate is counted but refused
// in the first pass; if it comes back in the second, it is taken as a retrigger.
bool MidiNote::receiveMidi(uint8_t status, uint8_t data1, uint8_t data2, int32_t,
                           bool secondPass) {
  if (!channelMatches(channel_, status)) return false;
  const uint8_t kind = status & 0xF0;
  if (kind == 0xE0) {
    // Joins two 7-bit halves around the centre: data2 64 with data1 0 gives 0, both 0 give -8192,
    // both 127 give 8191.
    const int n = (static_cast<int>(data2 & 0x7F) - 64) * 128 + (data1 & 0x7F);
    const float range = bendRange_->valueAt(0);
    // The factor is ln 2 / (12 * 8192), so a full bend covers range semitones: range 2 at -8192
    // gives exp(-0.1155), about 0.891. The clamp holds the bend within an octave either way.
    bendTarget_ = std::clamp(std::exp(range * 7.051058e-06f * static_cast<float>(n)), 0.5f, 2.0f);
    return true;
  }
  if (kind != 0x90 && kind != 0x80) return false;
  // A note-on with velocity 0 is a note-off in MIDI, so both kinds end up as velocity 0.
  const int velocity = kind == 0x90 ? (data2 & 0x7F) : 0;
  const int note = data1 & 0x7F;
  // The second pass offers the same note again: it was counted in the first.
  if (!secondPass) {
    if (velocity > 0) ++heldNotes_;
    else if (heldNotes_ > 0) --heldNotes_;
  }
  if (velocity > 0 && gate_ > 0.0f && !secondPass) return false;
  // With two keys held, releasing one leaves a count of 1, and gate and pitch stay as they are.
  if (velocity == 0 && heldNotes_ > 0) return false;
  // This must read the old gate before the next line overwrites it.
  retrigger_ = velocity > 0 && gate_ > 0.0f;
  gate_ = static_cast<float>(velocity) / 127.0f;
  if (velocity > 0) {
    const float c = 1.0f / 12.0f;
    // Note 9 is 13.75 Hz and note 69 lies five octaves higher, at 440 Hz. A note-off skips this,
    // so the pitch holds after the gate closes.
    frequencyTarget_ = 13.75f * std::pow(2.0f, static_cast<float>(note - 9) * c);
  }
  return true;
}

void MidiNote::endAllNotes(int channel) {
  const int k = channel_->getSelectedIndex();
  // A negative channel addresses all channels, and "Any" answers to each one. Channel 2 here
  // corresponds to entry 3.
  if (channel >= 0 && k > 0 && channel + 1 != k) return;
  heldNotes_ = 0;
  gate_ = 0.0f;
  retrigger_ = false;
}

void MidiNote::updateCoefficients() {
  const float smooth = smooth_->valueAt(0);
  if (smooth != smoothTime_) {
    smoothTime_ = smooth;
    bendCoefficient_ = smoothingCoefficient(smooth, getSampleRate());
  }
  const float legato = legato_->valueAt(0);
  if (legato != legatoTime_) {
    legatoTime_ = legato;
    frequencyCoefficient_ = smoothingCoefficient(legato, getSampleRate());
  }
}

void MidiNote::tick(int) { updateCoefficients(); }

void MidiNote::setSampleRate(unsigned rate) {
  ADspModule::setSampleRate(rate);
  // -1 lies outside both parameters' ranges, which marks both coefficients as stale.
  smoothTime_ = -1.0f;
  legatoTime_ = -1.0f;
  updateCoefficients();
}

void MidiNote::reset() {
  heldNotes_ = 0;
  gate_ = 0.0f;
  retrigger_ = false;
  // Current and target values are set together, so that no glide is left running.
  frequency_ = frequencyTarget_ = 440.0f;
  bend_ = bendTarget_ = 1.0f;
}

void MidiNote::processBlock(int frames) {
  const int n = utility::blockFrames(frames);
  // The flag is used up here, so the gap lasts one block and the next carries the new velocity.
  const float gate = retrigger_ ? 0.0f : gate_;
  retrigger_ = false;
  for (int i = 0; i < n; ++i) gateBlock_[i] = gate;
  gateOut_->send(gateBlock_, n, 0, false);
  // Settled, a step leaves both values as they are, and so does every further step.
  const bool settled = follow(frequency_, frequencyTarget_, frequencyCoefficient_) == frequency_ &&
                       follow(bend_, bendTarget_, bendCoefficient_) == bend_;
  if (settled) {
    std::fill(freqBlock_, freqBlock_ + n, frequency_ * bend_);
  } else {
    for (int i = 0; i < n; ++i) {
      frequency_ = follow(frequency_, frequencyTarget_, frequencyCoefficient_);
      bend_ = follow(bend_, bendTarget_, bendCoefficient_);
      freqBlock_[i] = frequency_ * bend_;
    }
  }
  freqOut_->send(freqBlock_, n, 0, false);
}
