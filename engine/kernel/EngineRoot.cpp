/*
 * Keeps the MIDI-learn target, the list of learned parameters and the count of open value sets,
 * whose return to zero tells the listeners.
 */
#include "engine/kernel/EngineRoot.h"

#include <algorithm>

EngineRoot::EngineRoot(ADspModule* root) : hostTimeInfo_(root) {}

void EngineRoot::startMidiLearn(ADspParam* target) {
  learnPending_ = true;
  learnTarget_ = target;
}

void EngineRoot::cancelMidiLearn() {
  learnPending_ = false;
  learnTarget_ = nullptr;
}

void EngineRoot::addLearnedParam(ADspParam* param) { learnedParams_.push_back(param); }

void EngineRoot::removeLearnedParam(ADspParam* param) {
  auto it = std::find(learnedParams_.begin(), learnedParams_.end(), param);
  if (it != learnedParams_.end()) learnedParams_.erase(it);
}

// Erases every occurrence, where removeLearnedParam takes one, since addLearnedParam lets
// duplicates in and none may outlive the parameter.
void EngineRoot::forgetParam(ADspParam* param) {
  if (learnTarget_ == param) cancelMidiLearn();
  learnedParams_.erase(std::remove(learnedParams_.begin(), learnedParams_.end(), param),
                       learnedParams_.end());
}

void EngineRoot::beginValueSet() noexcept { openValueSets_.fetch_add(1); }

void EngineRoot::endValueSet() noexcept {
  // fetch_sub returns the count before the decrement: with two sets open, the first end reads 2
  // and returns, the last reads 1 and notifies.
  if (openValueSets_.fetch_sub(1) != 1) return;
  for (ValueSetListener* listener : valueSetListeners_) listener->valueSetApplied();
}

void EngineRoot::removeValueSetListener(ValueSetListener* listener) {
  valueSetListeners_.erase(std::remove(valueSetListeners_.begin(), valueSetListeners_.end(), listener),
                           valueSetListeners_.end());
}
