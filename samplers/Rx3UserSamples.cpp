/*
 * Keeps the user's file names and mix settings for a fixed set of drum notes as module parameters,
 * and tells sibling samplers when to load them again. A parameter change only raises an atomic
 * flag; tick polls it at intervals and passes a request to each SamplerRx3 under the same owner.
 * Lookups by note go through slotOf, so notes that share a slot share its files and settings.
 */
#include "samplers/Rx3UserSamples.h"
#include "engine/kernel/Blocks.h"

#include "engine/graph/CompoundModule.h"
#include "engine/kernel/ParamKinds.h"
#include "engine/presets/StringParam.h"
#include "samplers/SamplerRx3.h"

#include <cstdio>

namespace {
using blocks::kOffOn;
}

Rx3UserSamples::Rx3UserSamples(int typeId, std::string name, unsigned sampleRate, ModuleOwner owner)
    : ADspModule(typeId, std::move(name), sampleRate, owner, false) {
  auto observe = [this](ADspParam* p) {
    addParam(p);
    p->addObserver(this);
  };
  char label[16];
  for (int i = 0; i < kSlotCount; ++i) {
    SlotParams& s = slots_[i];
    const int note = kNotes[i];
    std::snprintf(label, sizeof label, "Dry %d", note);
    observe(s.dry = new StringParam(this, label, "", true));
    std::snprintf(label, sizeof label, "Wet %d", note);
    observe(s.wet = new StringParam(this, label, "", true));
    std::snprintf(label, sizeof label, "Vol %d", note);
    observe(s.volume = new ADspParam(this, label, 0.0f, 1.0f, 0.5f, true, false));
    std::snprintf(label, sizeof label, "Pan %d", note);
    observe(s.pan = new ADspParam(this, label, 0.0f, 1.0f, 0.5f, true, false));
    std::snprintf(label, sizeof label, "Bal %d", note);
    observe(s.balance = new ADspParam(this, label, 0.0f, 1.0f, 0.5f, true, false));
  }
  clear_ = new EnumParam(this, "Clear", kOffOn, 2, true);
  observe(clear_);
  clear_->setSelectedIndex(0);
  // Drops any change noted while the parameters were set up, so construction alone requests no
  // reload.
  changed_.store(false, std::memory_order_relaxed);
  registerSlowTick();
  setHelpText("Rx3UserSamples");
}

Rx3UserSamples::~Rx3UserSamples() {
  for (ADspParam* p : getParamList()) p->removeObserver(this);
  if (ParamClock* clock = getParamClock()) clock->removeObserver(this);
}

void Rx3UserSamples::update(Observable*, int) { changed_.store(true, std::memory_order_release); }

void Rx3UserSamples::tick(int frames) {
  frameCount_ += frames;
  // The count must pass kReloadFrames: with ticks of 128 frames the 35th (4480) gets through, the
  // 34th (4352) does not.
  if (frameCount_ <= kReloadFrames) return;
  frameCount_ = 0;
  // The flag is taken down before the requests go out, so a change arriving during the loop raises
  // it again and is served next period.
  if (!changed_.exchange(false, std::memory_order_acq_rel)) return;
  CompoundModule* owner = getOwner();
  if (!owner) return;
  for (ADspModule* child : owner->getChildren())
    if (auto* sampler = dynamic_cast<SamplerRx3*>(child)) sampler->requestUserKitReload();
}

void Rx3UserSamples::onTimer() {
  if (clear_->getSelectedIndex() != 1) return;
  for (SlotParams& s : slots_) {
    s.dry->setText(std::string());
    s.wet->setText(std::string());
  }
  // Back to off, so one switch-on clears once; volume, pan and balance keep their values.
  clear_->setSelectedIndex(0);
}

// Folds four notes onto a neighbour, then searches kNotes: 40 becomes 38, slot 3; 49 is not listed
// and gives -1.
int Rx3UserSamples::slotOf(int note) {
  switch (note) {
    case 40: note = 38; break;
    case 43: note = 41; break;
    case 47: note = 45; break;
    case 50: note = 48; break;
    default: break;
  }
  for (int i = 0; i < kSlotCount; ++i)
    if (kNotes[i] == note) return i;
  return -1;
}

bool Rx3UserSamples::getUserSample(int note, std::string& dry, std::string& wet, float& pan,
                                   float& volume, float& balance) const {
  const int i = slotOf(note);
  // The outputs stay untouched when there is no slot.
  if (i < 0) return false;
  const SlotParams& s = slots_[i];
  dry = s.dry->getText();
  wet = s.wet->getText();
  pan = s.pan->getValue();
  volume = s.volume->getValue();
  balance = s.balance->getValue();
  return true;
}

void Rx3UserSamples::emptyName(int note, bool wet) {
  const int i = slotOf(note);
  if (i >= 0) (wet ? slots_[i].wet : slots_[i].dry)->setText(std::string());
}

void Rx3UserSamples::saveNames() {
  // A second call would overwrite the saved names with the emptied ones.
  if (snapshotTaken_) return;
  for (int i = 0; i < kSlotCount; ++i) {
    savedDry_[i] = slots_[i].dry->getText();
    savedWet_[i] = slots_[i].wet->getText();
    slots_[i].dry->setText(std::string());
    slots_[i].wet->setText(std::string());
  }
  snapshotTaken_ = true;
}

void Rx3UserSamples::restoreNames() {
  // Without a snapshot this would overwrite the current names; with one, names set since saveNames
  // are replaced.
  if (!snapshotTaken_) return;
  for (int i = 0; i < kSlotCount; ++i) {
    slots_[i].dry->setText(savedDry_[i]);
    slots_[i].wet->setText(savedWet_[i]);
  }
  snapshotTaken_ = false;
}

StringParam* Rx3UserSamples::getSlotParam(int slot, int which) const {
  if (slot < 0 || slot >= kSlotCount) return nullptr;
  return which == 0 ? slots_[slot].dry : slots_[slot].wet;
}
