#include "engine/kernel/Observable.h"

#include <algorithm>
#include <thread>

namespace {
// The walks running on this thread, innermost first; lives on the walkers' stacks.
struct Walk {
  const Observable* subject;
  Walk* outer;
};
thread_local Walk* currentWalk = nullptr;

bool walkingOnThisThread(const Observable* subject) {
  for (Walk* w = currentWalk; w; w = w->outer)
    if (w->subject == subject) return true;
  return false;
}
}  // namespace

Observable::~Observable() {
  delete list_.load();
  for (List* list : retired_) delete list;
}

std::vector<Observer*> Observable::getObservers() const {
  std::lock_guard<std::mutex> lock(writers_);
  List* list = list_.load();
  return list ? *list : List();
}

void Observable::publish(List* next) {
  retired_.push_back(list_.exchange(next));
  if (walkingOnThisThread(this)) return;
  unsigned old = epoch_.fetch_add(1);
  // Walks that entered under the old epoch may hold any replaced list.
  while (readers_[old & 1].load() != 0) std::this_thread::yield();
  for (List* list : retired_) delete list;
  retired_.clear();
}

void Observable::addObserver(Observer* observer) {
  std::lock_guard<std::mutex> lock(writers_);
  List* current = list_.load();
  List* next = current ? new List(*current) : new List;
  next->push_back(observer);
  publish(next);
}

void Observable::removeObserver(Observer* observer) {
  std::lock_guard<std::mutex> lock(writers_);
  List* current = list_.load();
  if (!current) return;
  auto it = std::find(current->begin(), current->end(), observer);
  if (it == current->end()) return;
  List* next = new List(*current);
  next->erase(next->begin() + (it - current->begin()));
  publish(next);
}

void Observable::notify(int code) {
  if (holding_.load()) {
    pendingCode_.store(code);
    pending_.store(true);
    return;
  }
  unsigned epoch;
  for (;;) {
    epoch = epoch_.load();
    readers_[epoch & 1].fetch_add(1);
    if (epoch_.load() == epoch) break;
    readers_[epoch & 1].fetch_sub(1);  // a writer moved on meanwhile: enter again
  }
  Walk walk{this, currentWalk};
  currentWalk = &walk;
  // The list is read again before every call: observers may add or remove entries.
  for (size_t i = 0;; ++i) {
    List* list = list_.load();
    if (!list || i >= list->size()) break;
    (*list)[i]->update(this, code);
  }
  currentWalk = walk.outer;
  readers_[epoch & 1].fetch_sub(1);
  pending_.store(false);
}

void Observable::setHolding(bool hold) {
  holding_.store(hold);
  if (!hold && pending_.load()) notify(pendingCode_.load());
}
