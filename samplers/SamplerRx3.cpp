/*
 * Plays one drum slot of a kit: incoming notes become voices over the loaded sample library, and
 * each block mixes those voices into a dry output and, when the split is on, an ambience output.
 * Mute keys and setters such as setMuted write parameters, and tick() later copies switches like
 * mute and split into the plain members that notes and blocks read. Notes, blocks and ticks touch
 * the voices and the library only between enterAudio and leaveAudio, and give up their work when
 * entry is refused. Observer calls and button presses leave atomic flags for the idle call.
 */
#include "samplers/SamplerRx3.h"
#include "engine/kernel/Blocks.h"

#include "engine/graph/CompoundModule.h"
#include "engine/kernel/HostTimeInfo.h"
#include "engine/kernel/ParamKinds.h"
#include "engine/kernel/Pins.h"
#include "engine/presets/StringParam.h"
#include "samplers/Rx3UserSamples.h"
#include "samplers/SampleLibrary.h"
#include "samplers/SamplerBlock.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
using blocks::kOffOn;
using blocks::kSemitone;
using blocks::kBlock;

const char* const kMuteKeyModes[] = {"TOGGLE", "VELOCITY", "WHILEHELD"};


// Releases through the samplers' one number: 10 for chokes, 200 for note-offs and repeats.
constexpr int kChoke = 10;
constexpr int kNoteOff = 200;

}  // namespace

const SamplerRx3::Slot& SamplerRx3::slot(int id) {
  static const Slot slots[kSlots] = {
      {"Kick", 'K', 72, {36}},
      {"Snare", 'S', 74, {37, 38, 39, 40}},
      {"Toms", 'T', 76, {41, 43, 45, 47, 48, 50}},
      {"Hihat", 'H', 77, {35, 42, 44, 46}},
      {"Ride", 'R', 79, {60, 61, 62, 63}},
      {"Crash", 'C', 81, {64, 65, 66, 67, 68, 69}},
      {"Perc A", '1', 83, {53, 54, 55}},
      {"Perc B", '2', 84, {57, 58, 59}},
  };
  // Ids outside 0..7 are clamped, so -1, the value before a slot is chosen, would give Kick;
  // receiveMidi checks for it before asking for the mute key.
  return slots[std::clamp(id, 0, kSlots - 1)];
}

SamplerRx3::SamplerRx3(int typeId, std::string name, unsigned sampleRate, ModuleOwner owner)
    : ADspModule(typeId, std::move(name), sampleRate, owner, true), root_(owner.rootCompound()) {
  if (root_) root_->addMidiReceiver(this);
  out_ = new OutputPinS(this, "Out", true);
  addOutputPinS(out_);
  amb_ = new OutputPinS(this, "Amb", true);
  addOutputPinS(amb_);

  inst_ = new EnumParam(this, "Inst", std::vector<std::string>{"Empty"}, true);
  addParam(inst_);
  inst_->addObserver(this);
  pitch_ = new ADspParam(this, "Pitch", -48.0f, 48.0f, 0.0f, true, true);
  addParam(pitch_);
  pitch_->setRange(-12.0f, 12.0f);
  bank_ = new IntegerParam(this, "Bank", 0.0f, 256.0f, 0.0f, true, false);
  addParam(bank_);
  volume_ = new VolParam(this, "Volume", -12.0f, 12.0f, 0.0f, true, false);
  addParam(volume_);
  ambience_ = new PercentParam(this, "Ambience", 0.0f, 1.0f, 0.5f, true, false);
  addParam(ambience_);
  decay_ = new ADspParam(this, "Decay", -64.0f, 64.0f, 0.0f, true, false);
  addParam(decay_);
  id_ = new IntegerParam(this, "ID", 0.0f, 7.0f, 0.0f, true, false);
  addParam(id_);
  id_->addObserver(this);
  mute_ = new EnumParam(this, "Mute", kOffOn, 2, true);
  addParam(mute_);
  velocity_ = new ADspParam(this, "Velocity", -64.0f, 64.0f, 0.0f, true, false);
  addParam(velocity_);
  audition_ = new EnumParam(this, "Audition", kOffOn, 2, true);
  addParam(audition_);
  status_ = new StringParam(this, "Status", "", true);
  addParam(status_);
  muteKeyMode_ = new EnumParam(this, "MuteKeyMode", kMuteKeyModes, 3, true);
  addParam(muteKeyMode_);
  ambienceSplit_ = new EnumParam(this, "Ambience Split", kOffOn, 2, true);
  addParam(ambienceSplit_);
  clear_ = new EnumParam(this, "Clear Samples", kOffOn, 2, true);
  addParam(clear_);
  clearRam_ = new EnumParam(this, "Clear Samples RAM", kOffOn, 2, true);
  addParam(clearRam_);
  reload_ = new EnumParam(this, "Reload Samples", kOffOn, 2, true);
  addParam(reload_);
  reload_->addObserver(this);
  for (EnumParam* p : {mute_, muteKeyMode_, ambienceSplit_, clear_, clearRam_, reload_})
    p->setSelectedIndex(0);
  registerSlowTick();
  // The tick follows the values, and the kit only through the idle work, which wakes it.
  setQuietTicks();
  setHelpText("SamplerRx3");
  auditionList_.reserve(128);
}

SamplerRx3::~SamplerRx3() {
  inst_->removeObserver(this);
  id_->removeObserver(this);
  reload_->removeObserver(this);
  if (root_) root_->removeMidiReceiver(this);
  if (ParamClock* clock = getParamClock()) clock->removeObserver(this);
  // The voices play from the library, so they end before it is destroyed.
  voices_.clear();
  library_.reset();
}

// audio side

bool SamplerRx3::enterAudio() noexcept { return handover_.enter(); }

void SamplerRx3::leaveAudio() noexcept { handover_.leave(); }

bool SamplerRx3::listensOnChannel(int8_t channel) const {
  return static_cast<float>(channel) == bank_->getValue();
}

// Channel 0 stands for every channel here; otherwise the voice's set key, which is the channel it
// was started with, must match too. The number n goes to each matching voice as its release.
void SamplerRx3::stopVoices(int note, int channel, int n) {
  for (int i = 0; i < voices_.size(); ++i) {
    PlayingNote* v = voices_[i];
    if (v->getState() == PlayingNote::kFinished) continue;  // removed in the next block
    if (v->getNote() == note && (channel == 0 || v->getSetKey() == channel)) v->release(n);
  }
}

bool SamplerRx3::receiveMidi(uint8_t status, uint8_t data1, uint8_t data2, int32_t frameOffset,
                             bool) {
  if (suspended_.load(std::memory_order_relaxed) || !enterAudio()) return false;
  const int channel = (status & 0x0F) + 1;
  const int kind = status & 0xF0;
  int note = data1 & 0x7F;
  const int velocity = kind == 0x80 ? 0 : (data2 & 0x7F);
  if (channel == 10) note = noteMap_[note];
  if (kind != 0x80 && kind != 0x90) {
    leaveAudio();
    return false;
  }

  const int slotId = currentSlot_.load(std::memory_order_relaxed);
  // A mute key is consumed here and never reaches the voices. The test for slotId >= 0 keeps it
  // off until the slot is known.
  if (channel == 16 && slotId >= 0 && note == slot(slotId).muteKey) {
    // TOGGLE acts on presses and inverts muted_, the state of the last tick. VELOCITY mutes at 65
    // to 127, unmutes at 1 to 64 and ignores the release. WHILEHELD mutes on the press and unmutes
    // on the release.
    switch (keyMode_) {
      case 0:
        if (velocity > 0) mute_->setValue(muted_ ? 0.0f : 1.0f, 1);
        break;
      case 1:
        if (velocity > 64) mute_->setValue(1.0f, 1);
        else if (velocity > 0) mute_->setValue(0.0f, 1);
        break;
      default:
        mute_->setValue(velocity > 0 ? 1.0f : 0.0f, 1);
        break;
    }
    leaveAudio();
    return true;
  }

  if (velocity == 0 && (note == 39 || (note >= 53 && note <= 55))) stopVoices(note, 0, kNoteOff);
  // These notes cut the ringing 35 and 46 of their channel, and 44 cuts 42 as well. It happens
  // before the library is asked, so the choke works even when this kit has no sample for the new
  // note.
  if (velocity > 0 && (note == 35 || note == 42 || note == 44)) {
    stopVoices(35, channel, kChoke);
    stopVoices(46, channel, kChoke);
    if (note == 44) stopVoices(42, channel, kChoke);
  }

  const float speed = static_cast<float>(std::exp(pitch_->valueAt(0) * kSemitone));

  for (int i = 0; i < voices_.size(); ++i) {
    PlayingNote* v = voices_[i];
    if (v->getNote() != note || v->getSetKey() != channel || v->getState() == PlayingNote::kFinished)
      continue;
    // A repeat releases only quieter voices of the same note: at velocity 100 one started at 80 is
    // released, one started at 110 rings on. A velocity of 0 is above no voice's, so a note-off
    // releases nothing here. Note 36 is not released by a repeat.
    if (note != 36) {
      if (v->getVelocity() < velocity) v->release(kNoteOff);
    } else if (velocity > 0 && !v->hasStarted() && v->getStartDelay() == frameOffset) {
      leaveAudio();
      return false;  // a second kick at the same frame
    }
  }

  bool taken = false;
  if (library_ && library_->hasSample(channel, note)) {
    if (velocity > 0) {
      // Set before the voice is acquired, since processBlock renders nothing and idles the module
      // while this is false.
      mayHaveVoices_ = true;
      setBlockIdle(false);
      PlayingNote* voice = voices_.acquire();
      // Frames 0 to styleHeldBelow_ - 1 count as held, so releaseTurns can take back the
      // round-robin steps of this note. The mark covers just this start and is taken off right
      // after it.
      library_->markHeldSteps(frameOffset < styleHeldBelow_);
      voice->start(library_.get(), channel, note, velocity, frameOffset, speed,
                   velocity_->getValue() / 64.0f, 0.0f, 0);
      library_->markHeldSteps(false);
      if (!voice->hasSample()) {
        // The library knows the note but gave this start no sample, so the voice goes back to the
        // pool and the note is reported as not taken.
        voices_.remove(voice);
      } else {
        taken = true;
        if (muted_) voices_.remove(voice);  // taken, but nothing sounds
      }
      audition_->setValue(1.0f, 1);
      // Kept equal to the parameter just written, so that tick() does not take a played note for a
      // press of Audition and send one of its own.
      auditionState_ = 1;
    } else {
      taken = true;
    }
  }
  if (velocity == 0) {
    audition_->setValue(0.0f, 1);
    auditionState_ = 0;
  }
  leaveAudio();
  return taken;
}

void SamplerRx3::holdTurns() noexcept {
  if (!enterAudio()) return;  // a load under way brings a kit of its own
  if (library_) library_->holdTurns();
  leaveAudio();
}

void SamplerRx3::releaseTurns(bool takeBack) noexcept {
  if (!enterAudio()) return;
  if (library_) library_->releaseTurns(takeBack);
  leaveAudio();
}

void SamplerRx3::endAllNotes(int channel) {
  if (!enterAudio()) return;  // a load under way drops the voices itself
  voices_.endAll(channel);
  leaveAudio();
}

void SamplerRx3::updateOutputSilence(bool silent) {
  if (silent != outIdle_) {
    outIdle_ = silent;
    out_->propagateFlag(silent);
  }
  // With the split off nothing is sent to Amb, so its flag stays silent even while Out sounds.
  const bool ambSilent = silent || !split_;
  if (ambSilent != ambIdle_) {
    ambIdle_ = ambSilent;
    amb_->propagateFlag(ambSilent);
  }
}

void SamplerRx3::processBlock(int frames) {
  if (frames <= 0) return;
  frames = std::min(frames, kBlock);
  // Entry is tried last, so no path into this branch has entered and none has to leave.
  if (!mayHaveVoices_ || suspended_.load(std::memory_order_relaxed) || !enterAudio()) {
    updateOutputSilence(true);
    if (!mayHaveVoices_) setBlockIdle(true);  // until a note starts a voice
    return;
  }
  // Voices that are muted are not rendered but keep mayHaveVoices_ true; they go when tick() sees
  // the unmuting.
  if (muted_ || voices_.empty()) {
    mayHaveVoices_ = !voices_.empty();
    leaveAudio();
    updateOutputSilence(true);
    if (!mayHaveVoices_) setBlockIdle(true);
    return;
  }
  updateOutputSilence(false);
  const bool split = split_;
  SamplerBlock block;
  block.clear(frames, split);
  const HostTimeInfo* time = getHostTimeInfo();
  voices_.renderAll(frames, time ? time->getSampleRate() : 44100.0f, block.dryL, block.dryR,
                    split ? block.ambL : nullptr, split ? block.ambR : nullptr);
  leaveAudio();

  out_->send(block.dryL, block.dryR, frames, 0, false);
  if (split) amb_->send(block.ambL, block.ambR, frames, 0, false);
}

// No voice, the outputs idle as after the block in which the last voice ended. The round
// robins go on where they were: they are the kit's place in what it plays, not sound.
void SamplerRx3::reset() {
  if (!enterAudio()) return;  // a load under way drops the voices itself
  voices_.clear();
  mayHaveVoices_ = false;
  leaveAudio();
  updateOutputSilence(true);
}

void SamplerRx3::sendAudition(int velocity) {
  if (!root_ || auditionList_.empty()) return;
  const int note = auditionList_[static_cast<size_t>(auditionIndex_)];
  root_->dispatchMidiEvent(0x90, note, velocity, 0, static_cast<int>(bank_->getValue()));
}

void SamplerRx3::tick(int) {
  if (!enterAudio()) {
    wakeTick();  // the values written meanwhile are taken once the load is over
    return;
  }
  split_ = isOn(ambienceSplit_);
  keyMode_ = std::max(0, muteKeyMode_->getSelectedIndex());

  const int audition = audition_->getSelectedIndex();
  if (audition != auditionState_) {
    auditionState_ = audition;
    if (audition == 1 && !auditionList_.empty()) {
      // The step comes with the press alone, so the release below reaches the same note. With 3
      // entries, index 2 is followed by (2 + 1) % 3 = 0.
      auditionIndex_ = (auditionIndex_ + 1) % static_cast<int>(auditionList_.size());
      sendAudition(100);
    } else if (audition == 0) {
      sendAudition(0);
    }
  }

  applyGains();

  // The buttons' work leaves the audio thread: the idle call does it.
  if (isOn(clear_)) clearRequest_.store(true, std::memory_order_release);
  if (isOn(clearRam_)) clearRamRequest_.store(true, std::memory_order_release);

  if (library_) {
    const bool muted = isOn(mute_);
    if (muted != muted_) {
      if (muted_) voices_.clear();  // unmuting: what rang while muted does not come back
      muted_ = muted;
    }
  }
  leaveAudio();
}

// Gain law: "Ambience" below 0.5 adds ambience, above it takes the dry share away; both
// then -4 dB. The library takes the gains and the decay shape when they change, and a
// newly loaded one (its remembered values are cleared) takes them at once.
void SamplerRx3::applyGains() {
  const float db = volume_->getValue();
  // volumeDb_ starts as NaN, which equals nothing, so the first call works the gain out. For
  // example 6 dB gives 10^0.3, about 2.
  if (!(db == volumeDb_)) {
    volumeDb_ = db;
    volumeGain_ = std::pow(10.0f, 0.05f * db);
  }
  const float g = volumeGain_;
  const float a = ambience_->getValue();
  bool gainsChanged = false;
  if (g != lastGain_ || a != lastAmbience_) {
    lastGain_ = g;
    lastAmbience_ = a;
    const float x = a == 0.0f ? 0.01f : a;
    // The two laws meet at 0.5, where dry and wet are both g. At 0.25 they are g and 0.5 g, at
    // 0.75 they are 0.5 g and 2.5 g, at 1 they are 0 and 4 g, before the final factor.
    if (x < 0.5f) {
      dryGain_ = g;
      wetGain_ = 2.0f * x * g;
    } else {
      dryGain_ = 2.0f * (1.0f - x) * g;
      wetGain_ = (1.0f + 6.0f * (x - 0.5f)) * g;
    }
    dryGain_ *= 0.630957344f;
    wetGain_ *= 0.630957344f;
    gainsChanged = true;
  }
  if (!library_) return;
  if (gainsChanged) {
    library_->setDryVolume(dryGain_);
    library_->setAmbienceVolume(wetGain_);
  }
  const float d = decay_->getNormalizedValue();
  // lastDecay_ starts at -1, outside the normalized range of 0 to 1, so the first tick with a
  // library sends the shape.
  if (d != lastDecay_) {
    lastDecay_ = d;
    library_->setEnvelopeShape(d);
  }
}

void SamplerRx3::update(Observable*, int) {
  updateRequest_.store(true, std::memory_order_release);
}

void SamplerRx3::setRamSave(bool on) { ramSave_.store(on, std::memory_order_relaxed); }

void SamplerRx3::setAmbienceAmount(float amount) {
  // Kept for the globals; voices of the kit sampler get an ambience mix of 0.
  ambienceAmount_.store(amount, std::memory_order_relaxed);
}

void SamplerRx3::setInstrumentIndex(int index) {
  if (currentSlot_.load(std::memory_order_relaxed) < 0) {
    // The index is stored before the flag is raised with release order, so a thread that acquires
    // the flag also sees the index.
    pendingInstIndex_.store(index, std::memory_order_relaxed);
    updateRequest_.store(true, std::memory_order_release);
    return;
  }
  inst_->setSelectedIndex(index);
}

void SamplerRx3::setVolumePercent(int percent) { volume_->setNormalized(percent / 100.0f); }

void SamplerRx3::setAmbiencePercent(int percent) { ambience_->setNormalized(percent / 100.0f); }

void SamplerRx3::setDecayPercent(int percent) { decay_->setNormalized(percent / 100.0f); }

void SamplerRx3::setVelocityPercent(int percent) { velocity_->setNormalized(percent / 100.0f); }

void SamplerRx3::setPitchPercent(int percent) {
  // The cube makes the middle fine and the ends coarse: 50 percent gives 0, 75 gives 1.5, 100
  // gives 12 and 0 gives -12.
  const float x = percent / 100.0f - 0.5f;
  pitch_->setValue(96.0f * x * x * x, 1);
}

void SamplerRx3::setMuted(bool on) { mute_->setValue(on ? 1.0f : 0.0f, 1); }

bool SamplerRx3::isMuted() const { return isOn(mute_); }

void SamplerRx3::setSuspended(bool on) { suspended_.store(on, std::memory_order_relaxed); }

void SamplerRx3::requestUserKitReload() {
  userReloadRequest_.store(true, std::memory_order_release);
}
