#include "engine/kernel/ParamClock.h"

#include "engine/kernel/Module.h"

#include <algorithm>

namespace {

template <class T>
bool eraseFirst(std::vector<T*>& list, const T* value) {
  auto it = std::find(list.begin(), list.end(), value);
  if (it == list.end()) return false;
  list.erase(it);
  return true;
}

template <class T>
bool eraseAll(std::vector<T*>& list, const T* value) {
  auto it = std::remove(list.begin(), list.end(), value);
  const bool found = it != list.end();
  list.erase(it, list.end());
  return found;
}

}  // namespace

ParamClock::ParamClock(double) {}

void ParamClock::addSlowObserver(ADspModule* module) { slowList_.push_back(module); }

void ParamClock::addBlockObserver(ADspModule* module) { blockList_.push_back(module); }

bool ParamClock::contains(const ADspModule* module) const {
  return std::find(slowList_.begin(), slowList_.end(), module) != slowList_.end() ||
         std::find(blockList_.begin(), blockList_.end(), module) != blockList_.end();
}

void ParamClock::removeObserver(ADspModule* module) {
  eraseFirst(slowList_, module);
  eraseFirst(blockList_, module);
}

void ParamClock::removeAll(ADspModule* module) {
  eraseAll(slowList_, module);
  eraseAll(blockList_, module);
}

void ParamClock::moveToBlockList(ADspModule* module) {
  if (!contains(module)) return;
  removeAll(module);
  blockList_.push_back(module);
}

void ParamClock::addSmoothable(ParamClockSmoothable* param) { smoothingList_.push_back(param); }

void ParamClock::removeSmoothable(ParamClockSmoothable* param) { eraseAll(smoothingList_, param); }

void ParamClock::tick(int frames) noexcept {
  // The smoothing list is kept but not walked: parameter values reach the modules
  // directly (getValue answers the target while smoothing is on).
  accumulated_ += frames;
  if (accumulated_ > 1000) {
    accumulated_ = 0;
    for (size_t i = 0; i < slowList_.size(); ++i)
      if (!slowList_[i]->isSlowTickQuiet()) slowList_[i]->tick(frames);
  }
  for (size_t i = 0; i < blockList_.size(); ++i)
    if (!blockList_[i]->isTickQuiet()) blockList_[i]->tick(frames);
}

int GlobalClock::setRunning(bool on) noexcept {
  runCount_ += on ? 1 : -1;
  if (runCount_ < 0) runCount_ = 0;
  if (runCount_ == 0) sampleCount_ = 0;
  return 0;
}
