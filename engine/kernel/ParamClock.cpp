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

void ParamClock::Walk::changed() {
  ticking.reserve(list.size());
  known = false;
}

// A module ticks when isQuiet(module) is false. While the write count stays at the one
// the last full walk saw, every module with quiet ticks that counts its writes on this
// clock would answer quiet, so only the others are asked; of those, a module without
// quiet ticks would answer false, so it ticks without its quiet state being read.
// signalsTick: a module with a signal on a parameter ticks on this list (the slow list),
// else its signal counts as a write when it changes.
template <class IsQuiet>
size_t ParamClock::Walk::run(const ParamClock* clock, int frames, unsigned writes, bool signalsTick,
                             bool force, IsQuiet isQuiet) noexcept {
  if (known && writes == seenWrites && !force) {
    for (size_t i = 0; i < ticking.size(); ++i) {
      const Ticking& t = ticking[i];
      if (!t.ask || !isQuiet(t.module)) t.module->tick(frames);
    }
    return ticking.size();
  }
  ticking.clear();
  for (size_t i = 0; i < list.size(); ++i) {
    ADspModule* module = list[i];
    if (!module->hasQuietTicks() || module->getQuietClock() != clock || (signalsTick && module->hasSignalParams()))
      ticking.push_back({module, module->hasQuietTicks()});
    if (!isQuiet(module) || force) module->tick(frames);
  }
  seenWrites = writes;
  known = true;
  return list.size();
}

void ParamClock::addSlowObserver(ADspModule* module) {
  slow_.list.push_back(module);
  slow_.changed();
}

void ParamClock::addBlockObserver(ADspModule* module) {
  block_.list.push_back(module);
  block_.changed();
}

bool ParamClock::contains(const ADspModule* module) const {
  return std::find(slow_.list.begin(), slow_.list.end(), module) != slow_.list.end() ||
         std::find(block_.list.begin(), block_.list.end(), module) != block_.list.end();
}

void ParamClock::removeObserver(ADspModule* module) {
  eraseFirst(slow_.list, module);
  eraseFirst(block_.list, module);
  slow_.changed();
  block_.changed();
}

void ParamClock::removeAll(ADspModule* module) {
  eraseAll(slow_.list, module);
  eraseAll(block_.list, module);
  slow_.changed();
  block_.changed();
}

void ParamClock::moveToBlockList(ADspModule* module) {
  if (!contains(module)) return;
  removeAll(module);
  block_.list.push_back(module);
  block_.changed();
}

void ParamClock::addSmoothable(ParamClockSmoothable* param) { smoothingList_.push_back(param); }

void ParamClock::removeSmoothable(ParamClockSmoothable* param) { eraseAll(smoothingList_, param); }

void ParamClock::tick(int frames) noexcept {
  // The smoothing list is kept but not walked: parameter values reach the modules
  // directly (getValue answers the target while smoothing is on).
  const bool restart =
      restartPending_.load(std::memory_order_relaxed) && restartPending_.exchange(false, std::memory_order_acq_rel);
  const unsigned writes = quietWrites_.load(std::memory_order_acquire);
  if (restart) accumulated_ = 1000;
  accumulated_ += frames;
  asked_ = 0;
  if (accumulated_ > 1000) {
    accumulated_ = 0;
    asked_ = slow_.run(this, frames, writes, true, restart,
                       [](ADspModule* m) noexcept { return m->isSlowTickQuiet(); });
  }
  asked_ += block_.run(this, frames, writes, false, restart,
                       [](ADspModule* m) noexcept { return m->isTickQuiet(); });
}

int GlobalClock::setRunning(bool on) noexcept {
  runCount_ += on ? 1 : -1;
  if (runCount_ < 0) runCount_ = 0;
  if (runCount_ == 0) sampleCount_ = 0;
  return 0;
}
