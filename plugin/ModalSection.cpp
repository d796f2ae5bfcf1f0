#include "plugin/ModalSection.h"

#include <algorithm>
#include <mutex>

namespace {

std::mutex entriesLock;
std::vector<ModalLock*> entries;

bool registered(const ModalLock* lock) {
  const std::lock_guard<std::mutex> guard(entriesLock);
  return std::find(entries.begin(), entries.end(), lock) != entries.end();
}

}  // namespace

ModalLock::Entry::Entry(ModalLock* lock) : lock_(lock) {
  const std::lock_guard<std::mutex> guard(entriesLock);
  entries.push_back(lock_);
}

ModalLock::Entry::~Entry() {
  const std::lock_guard<std::mutex> guard(entriesLock);
  entries.erase(std::remove(entries.begin(), entries.end(), lock_), entries.end());
}

ModalSection::ModalSection() {
  std::vector<ModalLock*> held;
  {
    const std::lock_guard<std::mutex> guard(entriesLock);
    for (ModalLock* lock : entries)
      if (lock->heldHere()) held.push_back(lock);
  }
  // Let go outside the list's lock: the holder's callbacks go out then, and may open or close
  // instances.
  for (ModalLock* lock : held) lent_.push_back({lock, lock->letGo()});
}

ModalSection::~ModalSection() {
  // The last let go first; a lock whose holder ended inside the loop is not touched.
  for (auto it = lent_.rbegin(); it != lent_.rend(); ++it)
    if (registered(it->lock)) it->lock->takeBack(it->was);
}
