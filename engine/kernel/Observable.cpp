#include "engine/kernel/Observable.h"

#include <algorithm>

void Observable::addObserver(Observer* observer) { observers_.push_back(observer); }

void Observable::removeObserver(Observer* observer) {
  auto it = std::find(observers_.begin(), observers_.end(), observer);
  if (it != observers_.end()) observers_.erase(it);
}

void Observable::notify(int code) {
  if (holding_) {
    pending_ = true;
    pendingCode_ = code;
    return;
  }
  // The length is read again before every call: observers may add or remove entries.
  for (size_t i = 0; i < observers_.size(); ++i) observers_[i]->update(this, code);
  pending_ = false;
}

void Observable::setHolding(bool hold) {
  holding_ = hold;
  if (!hold && pending_) notify(pendingCode_);
}
