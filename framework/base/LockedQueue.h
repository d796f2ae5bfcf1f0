// FLockedPointerQueue: a lock-guarded double-ended queue of pointer-sized values (0 = empty).
// FIntRing and FCallbackRing: lock-free rings for one writer thread and one reader thread.
#pragma once

#include <cstdint>

#include "framework/base/Locks.h"

class FLockedPointerQueue {
 public:
  FLockedPointerQueue();
  ~FLockedPointerQueue();
  FLockedPointerQueue(const FLockedPointerQueue&) = delete;
  FLockedPointerQueue& operator=(const FLockedPointerQueue&) = delete;

  bool push(uintptr_t value);       // at the tail; false when out of memory
  bool pushFront(uintptr_t value);  // at the head
  uintptr_t pop();                  // the head value, 0 when empty
  uintptr_t popBack();              // the tail value, 0 when empty
  int32_t getCount();

  bool push(void* pointer) { return push(reinterpret_cast<uintptr_t>(pointer)); }
  void* popPointer() { return reinterpret_cast<void*>(pop()); }

 private:
  struct Node {
    Node* next;
    uintptr_t value;
    Node* previous;
  };
  // Both ends work alike, front = the head, otherwise the tail.
  bool put(uintptr_t value, bool front);
  uintptr_t take(bool front);

  Node* head_ = nullptr;
  Node* tail_ = nullptr;
  int32_t count_ = 0;
  FLock lock_;
};

class FIntRing {
 public:
  explicit FIntRing(int32_t capacity);
  // A ring over a caller's array (not owned, never resized).
  FIntRing(int32_t* values, int32_t capacity);
  ~FIntRing();
  FIntRing(const FIntRing&) = delete;
  FIntRing& operator=(const FIntRing&) = delete;

  // Owning rings only: a new empty array (0 gives none); false when it cannot be allocated.
  bool resize(int32_t capacity);
  bool push(int32_t value);  // false when full (holds capacity - 1 values)
  bool pop(int32_t& value);  // false when empty
  bool peek(int32_t& value) const;
  bool isEmpty() const { return read_ == write_; }
  int32_t getCapacity() const { return capacity_; }

 private:
  int32_t* values_ = nullptr;
  int32_t capacity_ = 0;
  volatile int32_t write_ = 0;
  volatile int32_t read_ = 0;
  bool owns_ = true;
};

// A ring whose drain hands each value to a callback; 0 ends a drain.
class FCallbackRing {
 public:
  using Callback = void (*)(int32_t value);
  FCallbackRing(int32_t capacity, Callback callback);
  ~FCallbackRing();  // drains first
  FCallbackRing(const FCallbackRing&) = delete;
  FCallbackRing& operator=(const FCallbackRing&) = delete;

  bool push(int32_t value);
  int32_t peek() const;  // 0 when empty
  int32_t popOne();      // 0 when empty
  void drain();

 private:
  FIntRing ring_;
  Callback callback_;
};
