/*
 * Two modules that poll on a slow tick and act when a value differs from the one they remember.
 * Rx3Global takes its parameters to the receivers among the direct children of its owner.
 * LCDHostInfo runs in two stages: its tick formats host tempo and position and publishes them
 * through a handover, and the timer later takes them and replaces the display entries. The
 * remembered values keep an unchanged setting from being sent again.
 */
#include "modules/Globals.h"
#include "engine/kernel/Blocks.h"

#include "engine/graph/CompoundModule.h"
#include "engine/kernel/HostTimeInfo.h"
#include "engine/kernel/Param.h"
#include "engine/kernel/ParamKinds.h"

#include <cmath>
#include <vector>

namespace {
using blocks::kOffOn;
using blocks::toRate;
const char* const kNoDisplay[] = {"---"};
}  // namespace

// ---- Rx3Global

Rx3Global::Rx3Global(int typeId, std::string name, double sampleRate, CompoundModule* owner)
    : ADspModule(typeId, std::move(name), toRate(sampleRate), owner, false) {
  ambience_ = new PercentParam(this, "Ambience", -1.0f, 1.0f, 0.0f, false, true);
  addParam(ambience_);
  ramSaveParam_ = new EnumParam(this, "RAM Save", kOffOn, 2, true);
  addParam(ramSaveParam_);
  // Index 0 matches the initial ramSave_ of false, so the first tick has no RAM Save change to
  // pass on.
  ramSaveParam_->setSelectedIndex(0);
  registerSlowTick();
  setQuietTicks();
}

Rx3Global::~Rx3Global() {
  // The clock may be absent. Where there is one, it must not keep a pointer to a destroyed module.
  if (ParamClock* clock = getParamClock()) clock->removeObserver(this);
}

// GlobalsReceiver is no base of ADspModule, so the dynamic_cast goes sideways through the child's
// real type and gives null for other modules, which are skipped. Children of nested compounds are
// not visited.
template <class Fn>
void Rx3Global::forEachReceiver(Fn fn) {
  CompoundModule* owner = getOwner();
  if (!owner) return;
  const std::vector<ADspModule*>& children = owner->getChildren();
  for (size_t i = 0; i < children.size(); ++i)
    if (auto* receiver = dynamic_cast<GlobalsReceiver*>(children[i])) fn(*receiver);
}

// ramSave_ is stored before the parameter is touched, so the next tick finds both equal and does
// not send the switch again. The receivers are called even when the value is unchanged.
void Rx3Global::setRamSave(bool on) {
  ramSave_ = on;
  forEachReceiver([on](GlobalsReceiver& r) { r.setRamSave(on); });
  const bool shown = ramSaveParam_->getSelectedIndex() == 1;
  if (on && !shown) ramSaveParam_->setSelectedIndex(1);
  else if (!on && shown) ramSaveParam_->setSelectedIndex(0);
}

void Rx3Global::tick(int) {
  const float ambience = ambience_->valueAt(0);
  if (!(ambience == lastAmbience_)) {
    lastAmbience_ = ambience;
    forEachReceiver([ambience](GlobalsReceiver& r) { r.setAmbienceAmount(ambience); });
  }
  const bool on = ramSaveParam_->getSelectedIndex() == 1;
  // The parameter already has the new index here, so setRamSave leaves it as it is and calls the
  // receivers.
  if (on != ramSave_) setRamSave(on);
}

// ---- LCDHostInfo

LCDHostInfo::LCDHostInfo(int typeId, std::string name, double sampleRate, CompoundModule* owner)
    : ADspModule(typeId, std::move(name), toRate(sampleRate), owner, false),
      tempoText_(DisplayText("---")),
      positionText_(DisplayText("---")) {
  tempoDisplay_ = new EnumParam(this, "Tempo", kNoDisplay, 1, true);
  addParam(tempoDisplay_);
  positionDisplay_ = new EnumParam(this, "Position", kNoDisplay, 1, true);
  addParam(positionDisplay_);
  root_ = getRoot();
  registerSlowTick();
}

LCDHostInfo::~LCDHostInfo() {
  if (ParamClock* clock = getParamClock()) clock->removeObserver(this);
}

LCDHostInfo::DisplayText LCDHostInfo::formatTempo(float bpm) noexcept {
  long long value = 0;
  if (bpm == bpm) {  // NaN shows 0
    // Clamped before the cast, because converting an out-of-range double to an integer is
    // undefined; infinities end at the bounds. 120.9 gives 120, and -0.5 gives 0 without a sign.
    const double t = std::trunc(static_cast<double>(bpm));
    value = t < -2147483648.0 ? -2147483648LL : (t > 2147483647.0 ? 2147483647LL : static_cast<long long>(t));
  }
  char digits[24];
  int n = 0;
  const bool negative = value < 0;
  unsigned long long magnitude = negative ? static_cast<unsigned long long>(-value) : value;
  // Digits come out lowest first and are reversed below. Testing after the first pass makes 0
  // print as one digit.
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude);
  char text[24];
  int k = 0;
  if (negative) text[k++] = '-';
  while (n) text[k++] = digits[--n];
  text[k] = '\0';
  return DisplayText(text);
}

void LCDHostInfo::tick(int) {
  HostTimeInfo* info = root_ ? root_->getHostTimeInfo() : nullptr;
  if (!info) return;
  const float tempo = static_cast<float>(info->getTempo());
  if (tempo != tempo_.load(std::memory_order_relaxed)) {
    tempo_.store(tempo, std::memory_order_relaxed);
    tempoText_.publish(formatTempo(tempo));
  }
  // Short enough for the string's inline storage: no allocation here.
  const std::string position = info->formatBarBeat();
  if (position != position_.c_str()) {
    position_.assign(position.c_str());
    positionText_.publish(position_);
  }
}

void LCDHostInfo::onTimer() { applyPendingTexts(); }

bool LCDHostInfo::applyPendingTexts() {
  bool any = false;
  if (tempoText_.take()) {
    tempoDisplay_->setEntries({tempoText_.current().c_str()});
    any = true;
  }
  if (positionText_.take()) {
    positionDisplay_->setEntries({positionText_.current().c_str()});
    any = true;
  }
  return any;
}

// Storing the tempo first keeps a tick with the same host tempo from publishing it again; a
// different host tempo replaces this text.
void LCDHostInfo::setTempo(float bpm) {
  tempo_.store(bpm, std::memory_order_relaxed);
  tempoDisplay_->setEntries({formatTempo(bpm).c_str()});
}

// Leaves position_ alone, since that is the audio thread's copy. The text given here stays until
// the host's position text next changes.
void LCDHostInfo::setPosition(const std::string& text) {
  positionDisplay_->setEntries({text});
}
