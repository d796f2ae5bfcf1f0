/*
 * Connects a phrase sampler's parameters, sample loading and voices, with the audio thread kept
 * apart from the loads. Observer notifications and the clear buttons only set atomic flags;
 * onTimer takes these, changes the parameters and records the wanted style in requestedName_.
 * loadRequested then waits for the hand-over, drops the voices, lets the subclass load the folder
 * and hands the sampler back. On the audio side, startVoice, applyGains and renderVoices work on
 * the libraries and the voice pool. A subclass calls the make functions while it is constructed.
 */
#include "samplers/PhraseSampler.h"
#include "engine/kernel/Blocks.h"

#include "engine/content/DiskImage.h"
#include "engine/graph/CompoundModule.h"
#include "engine/kernel/HostTimeInfo.h"
#include "engine/kernel/ParamKinds.h"
#include "engine/kernel/Pins.h"
#include "engine/presets/StringParam.h"
#include "samplers/SampleLibrary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {
using blocks::kOffOn;
using blocks::kSemitone;

// 10^(-2/20), the factor for -2 dB.
constexpr float kMinus2Db = 0.794328235f;


}  // namespace

PhraseSampler::PhraseSampler(int typeId, std::string name, unsigned sampleRate, ModuleOwner owner,
                             std::vector<PhraseStyleConfig> records)
    : ADspModule(typeId, std::move(name), sampleRate, owner, true),
      root_(owner.rootCompound()),
      records_(std::move(records)) {
  if (root_) root_->addMidiReceiver(this);
}

PhraseSampler::~PhraseSampler() {
  // A parameter the subclass did not make is still null and is skipped.
  for (Observable* p : {static_cast<Observable*>(choice_), static_cast<Observable*>(id_),
                        static_cast<Observable*>(reload_)})
    if (p) p->removeObserver(this);
  if (root_) root_->removeMidiReceiver(this);
  if (ParamClock* clock = getParamClock()) clock->removeObserver(this);
  voices_.clear();
}

void PhraseSampler::makeChoice(const char* name) {
  choice_ = new EnumParam(this, name, styleChoiceEntries(records_), true);
  addParam(choice_);
  // Set before this sampler observes the choice, so the first selection does not reach update().
  choice_->setSelectedIndex(0);
  choice_->addObserver(this);
}

void PhraseSampler::makePitch() {
  pitch_ = new ADspParam(this, "Pitch", -48.0f, 48.0f, 0.0f, true, true);
  addParam(pitch_);
  pitch_->setRange(-12.0f, 12.0f);
}

void PhraseSampler::makeBank() {
  bank_ = new IntegerParam(this, "Bank", 0.0f, 256.0f, 0.0f, true, false);
  addParam(bank_);
}

void PhraseSampler::makeLevels() {
  volume_ = new ADspParam(this, "Volume", 0.0f, 1.0f, 0.5f, true, false);
  addParam(volume_);
  ambience_ = new PercentParam(this, "Ambience", 0.0f, 1.0f, 0.5f, true, false);
  addParam(ambience_);
  decay_ = new ADspParam(this, "Decay", -64.0f, 64.0f, 0.0f, true, false);
  addParam(decay_);
}

void PhraseSampler::makeId() {
  id_ = new IntegerParam(this, "ID", 0.0f, 7.0f, 0.0f, true, false);
  addParam(id_);
  id_->addObserver(this);
}

void PhraseSampler::makeStatus() {
  status_ = new StringParam(this, "Status", "", true);
  addParam(status_);
}

void PhraseSampler::makeSplit() {
  split_ = new EnumParam(this, "Ambience Split", kOffOn, 2, true);
  addParam(split_);
  split_->setSelectedIndex(0);
}

void PhraseSampler::makeButtons() {
  clear_ = new EnumParam(this, "Clear Samples", kOffOn, 2, true);
  addParam(clear_);
  clearRam_ = new EnumParam(this, "Clear Samples RAM", kOffOn, 2, true);
  addParam(clearRam_);
  reload_ = new EnumParam(this, "Reload Samples", kOffOn, 2, true);
  addParam(reload_);
  for (EnumParam* p : {clear_, clearRam_, reload_}) p->setSelectedIndex(0);
  // Only this button is observed; the two clear buttons are polled by requestButtons.
  reload_->addObserver(this);
}

void PhraseSampler::finishConstruction(const char* helpText) {
  registerSlowTick();
  setHelpText(helpText);
}

std::unique_ptr<SampleLibrary> PhraseSampler::makeLibrary(const std::string& name) {
  auto library = std::make_unique<SampleLibrary>(name);
  library->setFolder(".");
  return library;
}

std::string PhraseSampler::formatName(const char* pattern, int k) {
  char text[64];
  std::snprintf(text, sizeof text, pattern, k);
  return text;
}

// The pattern must take two strings and then two ints, in this order; a path over 1199 characters
// is cut.
std::string PhraseSampler::phrasePath(const char* pattern, const std::string& folder, const std::string& prefix,
                                      int number, int phrase) {
  char path[1200];
  std::snprintf(path, sizeof path, pattern, folder.c_str(), prefix.c_str(), number, phrase);
  return path;
}

bool PhraseSampler::archiveHolds(const std::string& path) {
  std::string error;
  return DiskImageStore::instance(error).exists(path);
}

// audio side

bool PhraseSampler::listensOnChannel(int8_t channel) const {
  return static_cast<float>(channel) == bank_->getValue();
}

float PhraseSampler::speedFactor() const {
  return static_cast<float>(std::exp(pitch_->valueAt(0) * kSemitone));
}

bool PhraseSampler::startVoice(SampleLibrary* library, int key, int note, int velocity, int wetDelay) {
  // Checked before acquire(), which takes over a sounding voice when the pool is full: a key
  // without a sample must not end another phrase.
  if (!library || !library->hasSample(key, note)) return false;
  // The phrase starts with the block: the event's own frame offset is not used.
  PlayingNote* voice = voices_.acquire();
  // Start delay, sensitivity and ambience mix are all 0, so the velocity and the layer weights
  // stay as the library gives them.
  voice->start(library, key, note, velocity, 0, speedFactor(), 0.0f, 0.0f, wetDelay);
  if (voice->hasSample()) return true;
  voices_.remove(voice);
  return false;
}

// The voices fade over about a millisecond instead of being cut, so they stay in the pool until a
// later render finds them finished. A negative channel ends all of them.
void PhraseSampler::endAllNotes(int channel) {
  if (!enterAudio()) return;  // a load under way drops the voices itself
  voices_.endAll(channel);
  leaveAudio();
}

void PhraseSampler::renderVoices(int frames, float* dryL, float* dryR, float* ambL, float* ambR) {
  const HostTimeInfo* time = getHostTimeInfo();
  voices_.renderAll(frames, time ? time->getSampleRate() : 44100.0f, dryL, dryR, ambL, ambR);
}

void PhraseSampler::setIdle(OutputPinS* pin, bool& flag, bool idle) {
  if (idle == flag) return;
  flag = idle;
  pin->propagateFlag(idle);
}

void PhraseSampler::applyGains() {
  const float v = volume_->getValue();
  const float a = ambience_->getValue();
  // forgetGains sets both remembered levels to -1, outside their 0..1 range, so the next call
  // writes the gains again, as libraries made anew need.
  if (v == lastVolume_ && a == lastAmbience_) return;
  lastVolume_ = v;
  lastAmbience_ = a;
  // Ambience 0 counts as 0.01, which leaves a wet gain of 2% of the volume before the -2 dB.
  const float x = a == 0.0f ? 0.01f : a;
  // Below one half only the wet side is lowered, from there on only the dry side. With volume 0.8,
  // ambience 0.25 gives dry 0.8 and wet 0.4, ambience 0.75 gives dry 0.4 and wet 0.8, each then
  // times 0.794.
  dryGain_ = (x < 0.5f ? v : 2.0f * (1.0f - x) * v) * kMinus2Db;
  wetGain_ = (x < 0.5f ? 2.0f * x * v : v) * kMinus2Db;
  for (SampleLibrary* library : libraryList_) {
    library->setDryVolume(dryGain_);
    library->setAmbienceVolume(wetGain_);
  }
}

void PhraseSampler::requestButtons() {
  if (isOn(clear_)) clearRequest_.store(true, std::memory_order_release);
  if (isOn(clearRam_)) clearRamRequest_.store(true, std::memory_order_release);
}

// No voice, the output idle as after the block in which the last voice ended.
void PhraseSampler::reset() {
  if (!enterAudio()) return;  // a load under way drops the voices itself
  voices_.clear();
  mayHaveVoices_ = false;
  leaveAudio();
  setIdle(out_, outIdle_, true);
}

// Source and code are not kept: several notifications before the next idle call become one update,
// which reads the parameters afresh.
void PhraseSampler::update(Observable*, int) { updateRequest_.store(true, std::memory_order_release); }

void PhraseSampler::setStatusPercent(int percent) {
  char text[32];
  std::snprintf(text, sizeof text, "Load %d%%", percent);
  status_->setText(text);
}

// idle call

void PhraseSampler::onTimer() {
  // The clears come first because they set the choice to "--", and the update this causes is then
  // settled in the same call. Each exchange takes its request before the work, so one arriving
  // meanwhile is kept for the next call.
  if (clearRequest_.exchange(false, std::memory_order_acq_rel)) clearSamples();
  if (clearRamRequest_.exchange(false, std::memory_order_acq_rel)) clearSamplesRam();
  // Changes made by this work notify again; a few rounds settle them.
  for (int round = 0; round < 4 && updateRequest_.exchange(false, std::memory_order_acq_rel); ++round)
    applyUpdate();
  // Tries again a load that was refused while the audio thread was inside.
  loadRequested();
  for (SampleLibrary* library : libraryList_) library->reclaimParked();
  voices_.backAhead();
}

bool PhraseSampler::hasPendingLoad() const {
  return updateRequest_.load(std::memory_order_acquire) || clearRequest_.load(std::memory_order_acquire) ||
         clearRamRequest_.load(std::memory_order_acquire) || handover_.isPending();
}

void PhraseSampler::applyUpdate() {
  const std::string text = choice_->getSelectedText();
  // Compared by text, so a notification from "ID" or the same style chosen again loads nothing.
  if (text != requestedName_) {
    requestedName_ = text;
    handover_.request();
    loadRequested();
  }
  if (isOn(reload_)) reloadSamples();
}

std::string PhraseSampler::folderOf(const std::string& name) const {
  std::string folder;
  // An unknown name gives "" just as "--" does, and the load then unloads. If two records share a
  // label, the later one wins.
  if (name != "--")
    for (const PhraseStyleConfig& record : records_)
      if (!record.label.empty() && record.label == name) folder = record.styleName;
  return folder;
}

void PhraseSampler::listPendingFiles(std::vector<std::pair<std::string, float>>& hits,
                                     std::vector<std::string>& phrases) const {
  // As the idle call's update would settle it.
  const std::string name = updateRequest_.load(std::memory_order_acquire) ? choice_->getSelectedText() : requestedName_;
  if (name == requestedName_ && !handover_.isPending()) return;
  const std::string folder = folderOf(name);
  if (!folder.empty()) listFolderFiles(folder, hits, phrases);
}

void PhraseSampler::loadRequested() {
  if (!handover_.begin()) return;
  const std::string folder = folderOf(requestedName_);
  // Voices hold pointers to samples and their decode windows, so they must let go before
  // loadFolder changes the libraries.
  voices_.clear();
  loadFolder(folder);
  // One pool for all the libraries: only so many phrases sound at once.
  SampleLibrary::prepareDecodeBuffers(libraryList_, kVoices);
  // Last of the load steps: the audio thread may enter again from here, so libraries and decode
  // buffers must be complete.
  handover_.finish();
  wakeTick();  // a quiet tick runs again with the new phrases
}

void PhraseSampler::clearSamples() {
  const int index = choice_->getSelectedIndex();
  if (index <= 0 || samplesCleared_) return;  // on "--" the button stays on
  clear_->setSelectedIndex(0);
  samplesCleared_ = true;
  // Index and name are saved before the choice goes to "--", for reloadSamples to restore.
  clearedIndex_ = index;
  clearedName_ = choice_->getSelectedText();
  choice_->setSelectedIndex(0);
}

void PhraseSampler::clearSamplesRam() {
  // Switched off first, so unlike "Clear Samples" this button does not stay on when nothing is
  // cleared.
  clearRam_->setSelectedIndex(0);
  if (!ramSave_.load(std::memory_order_relaxed) || samplesCleared_) return;
  samplesCleared_ = true;
  clearedIndex_ = choice_->getSelectedIndex();
  clearedName_ = choice_->getSelectedText();
  choice_->setSelectedIndex(0);
}

void PhraseSampler::reloadSamples() {
  // This notifies again, so the button must be off before the next update round looks at it.
  reload_->setSelectedIndex(0);
  if (choice_->getSelectedIndex() != 0 || clearedIndex_ <= 0) return;
  samplesCleared_ = false;
  // Set before the choice is restored: the update that follows finds the same name and does not
  // load the style twice.
  requestedName_ = clearedName_;
  handover_.request();
  loadRequested();
  choice_->setSelectedIndex(clearedIndex_);
}
