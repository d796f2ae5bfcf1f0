#include "engine/kernel/Observable.h"

#include "engine/PerThread.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>

namespace {

// How deep the threads inside a walk now are, each in its own place, held only while it
// walks: a host's audio thread walks without a heap call, also at its first walk.
PerThread<int, Observable::kWalkerPlaces> walkDepths;
// Walks of threads that found no place: while one lasts, any thread may be inside one.
std::atomic<int> walksWithoutPlace{0};

// The caller's depth, taken at its outermost walk; null when every place is held.
int* enterWalk() noexcept {
  int* depth = walkDepths.mine();
  if (depth) ++*depth;
  else walksWithoutPlace.fetch_add(1);
  return depth;
}

void leaveWalk(int* depth) noexcept {
  if (!depth) walksWithoutPlace.fetch_sub(1);
  else if (--*depth == 0) walkDepths.giveBack();
}

// Whether the caller is inside a walk, or might be (a walk without a place, its own or not:
// then writers on every thread leave the reclaim to a later writer).
bool insideWalk() noexcept {
  const int* depth = walkDepths.ifMine();
  return (depth && *depth > 0) || walksWithoutPlace.load() > 0;
}

}  // namespace

Observable::~Observable() {
  delete list_.load();
  for (const Retired& r : retired_) delete r.list;
}

std::vector<Observer*> Observable::getObservers() const {
  std::lock_guard<std::mutex> lock(writers_);
  List* list = list_.load();
  return list ? *list : List();
}

void Observable::publish(List* next) { retired_.push_back({list_.exchange(next), epoch_.load()}); }

void Observable::reclaim() {
  unsigned target = 0;
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(writers_);
      const unsigned e = epoch_.load();
      // Walks of the epoch before e use the counter that e + 1 takes over: only once
      // they are gone may the epoch move on.
      if (readers_[(e + 1) & 1].load() == 0) {
        epoch_.store(e + 1);
        target = e;
        break;
      }
    }
    std::this_thread::yield();
  }
  // Another writer that moved the epoch further saw this counter at zero.
  while (readers_[target & 1].load() != 0 && epoch_.load() == target + 1) std::this_thread::yield();
  std::lock_guard<std::mutex> lock(writers_);
  auto done = std::partition(retired_.begin(), retired_.end(),
                             [target](const Retired& r) { return static_cast<int>(r.epoch - target) > 0; });
  for (auto it = done; it != retired_.end(); ++it) delete it->list;
  retired_.erase(done, retired_.end());
}

void Observable::addObserver(Observer* observer) {
  {
    std::lock_guard<std::mutex> lock(writers_);
    List* current = list_.load();
    List* next = current ? new List(*current) : new List;
    next->push_back(observer);
    publish(next);
  }
  if (!insideWalk()) reclaim();
}

void Observable::removeObserver(Observer* observer) {
  {
    std::lock_guard<std::mutex> lock(writers_);
    List* current = list_.load();
    if (!current) return;
    auto it = std::find(current->begin(), current->end(), observer);
    if (it == current->end()) return;
    List* next = nullptr;
    if (current->size() > 1) {  // no observers left reads as no list: notify skips the walk
      next = new List(*current);
      next->erase(next->begin() + (it - current->begin()));
    }
    publish(next);
  }
  if (!insideWalk()) reclaim();
}

void Observable::notify(int code) {
  if (holding_.load()) {
    pendingCode_.store(code);
    pending_.store(true);
    return;
  }
  if (!list_.load()) {  // nobody to tell: no walk to announce
    // A store is a full barrier here; most calls find nothing pending.
    if (pending_.load()) pending_.store(false);
    return;
  }
  unsigned epoch;
  for (;;) {
    epoch = epoch_.load();
    readers_[epoch & 1].fetch_add(1);
    if (epoch_.load() == epoch) break;
    readers_[epoch & 1].fetch_sub(1);  // a writer moved on meanwhile: enter again
  }
  int* depth = enterWalk();
  // The list is read again before every call: observers may add or remove entries.
  for (size_t i = 0;; ++i) {
    List* list = list_.load();
    if (!list || i >= list->size()) break;
    (*list)[i]->update(this, code);
  }
  leaveWalk(depth);
  readers_[epoch & 1].fetch_sub(1);
  pending_.store(false);
}

void Observable::setHolding(bool hold) {
  holding_.store(hold);
  if (!hold && pending_.load()) notify(pendingCode_.load());
}
