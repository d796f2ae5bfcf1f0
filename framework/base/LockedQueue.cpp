/*
 * Passes pointer-sized values and integers between threads in two ways. The pointer queue guards a
 * doubly linked chain with one lock, and put and take each serve both ends. The integer ring takes
 * no lock: push alone advances write_ and pop alone advances read_, so it holds for one writer
 * thread and one reader thread. The callback ring drains through that same pop and therefore
 * belongs to the reader's side.
 */
#include "framework/base/LockedQueue.h"

#include <cstddef>
#include <new>

FLockedPointerQueue::FLockedPointerQueue() : lock_("FLock") {}

FLockedPointerQueue::~FLockedPointerQueue() {
  while (head_) {
    Node* next = head_->next;
    delete head_;
    head_ = next;
  }
}

bool FLockedPointerQueue::push(uintptr_t value) { return put(value, false); }

bool FLockedPointerQueue::pushFront(uintptr_t value) { return put(value, true); }

uintptr_t FLockedPointerQueue::pop() { return take(true); }

uintptr_t FLockedPointerQueue::popBack() { return take(false); }

bool FLockedPointerQueue::put(uintptr_t value, bool front) {
  // Allocated before the lock is taken, so the failure return has nothing to leave.
  Node* node = new (std::nothrow) Node{nullptr, value, nullptr};
  if (!node) return false;
  // inward points from the end towards the other end; outward away from it.
  Node* Node::*const inward = front ? &Node::next : &Node::previous;
  Node* Node::*const outward = front ? &Node::previous : &Node::next;
  lock_.enter();
  // A reference, so the later assignment moves head_ or tail_ itself. In an empty queue it is
  // null, and the opposite end must be set to the same node.
  Node*& end = front ? head_ : tail_;
  node->*inward = end;
  if (end)
    end->*outward = node;
  else
    (front ? tail_ : head_) = node;
  end = node;
  ++count_;
  lock_.leave();
  return true;
}

uintptr_t FLockedPointerQueue::take(bool front) {
  Node* Node::*const inward = front ? &Node::next : &Node::previous;
  Node* Node::*const outward = front ? &Node::previous : &Node::next;
  lock_.enter();
  Node*& end = front ? head_ : tail_;
  Node* node = end;
  if (node) {
    end = node->*inward;
    if (end)
      end->*outward = nullptr;
    else
      (front ? tail_ : head_) = nullptr;
    --count_;
  }
  lock_.leave();
  // The node is already unlinked, so it can be read and freed outside the lock. A stored 0 looks
  // the same as an empty queue to the caller.
  if (!node) return 0;
  uintptr_t value = node->value;
  delete node;
  return value;
}

int32_t FLockedPointerQueue::getCount() {
  lock_.enter();
  int32_t n = count_;
  lock_.leave();
  return n;
}

FIntRing::FIntRing(int32_t capacity) { resize(capacity); }

FIntRing::FIntRing(int32_t* values, int32_t capacity)
    : values_(values), capacity_(values && capacity > 0 ? capacity : 0), owns_(false) {}

FIntRing::~FIntRing() {
  if (owns_) delete[] values_;
}

// The old values are gone even when the allocation fails, which leaves capacity 0 and every push
// refused. Both indexes are reset without synchronisation, so neither thread may be using the
// ring.
bool FIntRing::resize(int32_t capacity) {
  if (!owns_) return false;
  delete[] values_;
  values_ = capacity > 0 ? new (std::nothrow) int32_t[size_t(capacity)] : nullptr;
  capacity_ = values_ ? capacity : 0;
  read_ = write_ = 0;
  return capacity <= 0 || values_ != nullptr;
}

bool FIntRing::push(int32_t value) {
  if (capacity_ <= 0) return false;
  int32_t w = write_;
  // One slot stays free to tell full from empty. With capacity 4, w = 3 advances to 0, and the
  // push is refused if read_ is 0: three values are held.
  int32_t advanced = w + 1 == capacity_ ? 0 : w + 1;
  if (advanced == __atomic_load_n(&read_, __ATOMIC_ACQUIRE)) return false;
  values_[w] = value;
  // Released after the value is written, so a reader that sees the new index also sees the value.
  __atomic_store_n(&write_, advanced, __ATOMIC_RELEASE);
  return true;
}

bool FIntRing::pop(int32_t& value) {
  int32_t r = read_;
  if (r == __atomic_load_n(&write_, __ATOMIC_ACQUIRE)) return false;
  value = values_[r];
  // Moving read_ gives the slot back to the writer, so the value must be copied first.
  __atomic_store_n(&read_, r + 1 == capacity_ ? 0 : r + 1, __ATOMIC_RELEASE);
  return true;
}

bool FIntRing::peek(int32_t& value) const {
  int32_t r = read_;
  if (r == __atomic_load_n(&write_, __ATOMIC_ACQUIRE)) return false;
  value = values_[r];
  return true;
}

FCallbackRing::FCallbackRing(int32_t capacity, Callback callback)
    : ring_(capacity), callback_(callback) {}

FCallbackRing::~FCallbackRing() { drain(); }

bool FCallbackRing::push(int32_t value) { return ring_.push(value); }

int32_t FCallbackRing::peek() const {
  int32_t value = 0;
  return ring_.peek(value) ? value : 0;
}

int32_t FCallbackRing::popOne() {
  int32_t value = 0;
  return ring_.pop(value) ? value : 0;
}

// A 0 is consumed but not passed on, and what follows it stays queued: with 5, 0, 7 the callback
// gets 5 and 7 remains. Without a callback the values are dropped.
void FCallbackRing::drain() {
  int32_t value = 0;
  while (ring_.pop(value) && value != 0)
    if (callback_) callback_(value);
}
