// FPointer and FIndex: objects carrying a raw pointer or an index, as dictionary keys and values.
// FValueContainer / FValueIterator: the operation table of the plain (non-object) containers.
// ValueList: a linked list of pointer-sized values. RecordArray: an array of (tag, value)
// records compared by their value word. addGlobalCallback / runGlobalCallbacks.
#pragma once

#include <cstdint>

#include "framework/base/Object.h"

class FPointer : public CmObject {
  CM_CLASS(FPointer, CmObject)
 public:
  explicit FPointer(const void* pointer = nullptr) : pointer_(pointer) {}
  // The copy starts with a fresh CmObject part instead of copying the base state of other.
  FPointer(const FPointer& other) : CmObject(), pointer_(other.pointer_) {}
  CmObject* clone() const override { return new FPointer(*this); }
  // By pointer value (unsigned); isEqual and hashCode stay identity.
  int compare(const CmObject* other) const override;
  const void* getPointer() const { return pointer_; }

 private:
  const void* pointer_;
};

// compare is not overridden here, so ordering follows the CmObject rules and not index_.
class FIndex : public CmObject {
  CM_CLASS(FIndex, CmObject)
 public:
  explicit FIndex(int32_t index = 0) : index_(index) {}
  FIndex(const FIndex& other) : CmObject(), index_(other.index_) {}
  CmObject* clone() const override { return new FIndex(*this); }
  int32_t getIndex() const { return index_; }

 private:
  int32_t index_;
};

// A cursor over a live container. next() and previous() answer the element at the current position
// and then step, so a backward pass is last() followed by previous() until isDone().
template <class T>
class FValueIterator {
 public:
  virtual ~FValueIterator() = default;
  virtual bool isDone() const = 0;
  virtual T* next() = 0;
  virtual T* previous() = 0;
  // At the end a ValueList iterator answers null but a RecordArray one answers the spare, so test
  // isDone() rather than the pointer.
  virtual T* current() const = 0;
  virtual void first() = 0;
  virtual void last() = 0;
};

// Lookups that find nothing answer the container's spare value, never null.
template <class T>
class FValueContainer {
 public:
  virtual ~FValueContainer() = default;
  virtual FValueContainer* makeEmpty() const = 0;
  // The room allocated, not the elements held: RecordArray answers its capacity, while ValueList
  // has no reserve and answers its count.
  virtual int32_t getSize() const = 0;
  virtual int32_t getCount() const = 0;
  virtual bool isEmpty() const { return getCount() == 0; }
  virtual bool add(const T& value) = 0;
  virtual bool removeAtIterator(FValueIterator<T>& iterator) = 0;
  virtual bool remove(const T& value) = 0;
  virtual bool removeAt(int32_t index) = 0;
  virtual void removeAll() = 0;
  // With duplicates the first match is answered, as a pointer into the container; compare it with
  // spare() to detect a miss.
  virtual T* find(const T& value) = 0;
  virtual bool contains(const T& value) const = 0;
  virtual int32_t indexOf(const T& value) const = 0;
  virtual int32_t countEqual(const T& value) const = 0;
  virtual T* spare() = 0;
  // The caller deletes the iterator. Both implementations allocate without throwing, so the result
  // can be null.
  virtual FValueIterator<T>* newIterator() = 0;
};

// Appending takes constant time through the tail pointer, while access by index walks from the
// head. Nodes keep their address until removed, so pointers from find() survive appends.
class ValueList : public FValueContainer<intptr_t> {
 public:
  struct Node {
    Node* next;
    intptr_t value;
  };

  ValueList() = default;
  ValueList(const ValueList&) = delete;
  ValueList& operator=(const ValueList&) = delete;
  ~ValueList() override { removeAll(); }

  FValueContainer* makeEmpty() const override { return new ValueList; }
  int32_t getSize() const override { return count_; }
  int32_t getCount() const override { return count_; }
  bool add(const intptr_t& value) override { return append(value); }
  bool removeAtIterator(FValueIterator<intptr_t>& iterator) override;
  bool remove(const intptr_t& value) override;
  bool removeAt(int32_t index) override;
  void removeAll() override;
  intptr_t* find(const intptr_t& value) override;
  bool contains(const intptr_t& value) const override { return indexOf(value) >= 0; }
  int32_t indexOf(const intptr_t& value) const override;
  int32_t countEqual(const intptr_t& value) const override;
  intptr_t* spare() override { return &spare_; }
  FValueIterator<intptr_t>* newIterator() override;

  bool append(intptr_t value);
  Node* getHead() const { return head_; }
  Node* getTail() const { return tail_; }

 private:
  intptr_t spare_ = 0;
  int32_t count_ = 0;
  Node* head_ = nullptr;
  // Null exactly when head_ is null; append relies on this to tell the first node from later ones.
  Node* tail_ = nullptr;
};

// The value word holds an object pointer in the binary archive, so it is pointer-sized.
struct FRecord {
  uint32_t tag;
  uintptr_t value;
};

// One contiguous block, so a capacity change moves the records and invalidates pointers from at()
// and find(). Matching ignores the tag: {1, 7} and {2, 7} count as equal.
class RecordArray : public FValueContainer<FRecord> {
 public:
  explicit RecordArray(int32_t capacity = 0, int32_t growthStep = 10);
  RecordArray(const RecordArray&) = delete;
  RecordArray& operator=(const RecordArray&) = delete;
  ~RecordArray() override { delete[] entries_; }

  FValueContainer* makeEmpty() const override { return new RecordArray(0, 10); }
  int32_t getSize() const override { return capacity_; }
  int32_t getCount() const override { return count_; }
  bool add(const FRecord& record) override { return append(record); }
  bool removeAtIterator(FValueIterator<FRecord>& iterator) override;
  bool remove(const FRecord& record) override;
  bool removeAt(int32_t index) override;
  // Keeps the block for reuse; setCapacity(0) is what frees it.
  void removeAll() override { count_ = 0; }
  FRecord* find(const FRecord& record) override;
  bool contains(const FRecord& record) const override { return indexOf(record) >= 0; }
  int32_t indexOf(const FRecord& record) const override;
  int32_t countEqual(const FRecord& record) const override;
  FRecord* spare() override { return &spare_; }
  FValueIterator<FRecord>* newIterator() override;

  bool append(const FRecord& record);
  bool setCapacity(int32_t n);
  // Out-of-range indexes answer the spare, which lets the iterator's current() call this without a
  // check of its own.
  FRecord* at(int32_t index) { return index >= 0 && index < count_ ? &entries_[index] : &spare_; }

 private:
  FRecord spare_{0, 0};
  int32_t capacity_ = 0;
  int32_t growthStep_;
  int32_t count_ = 0;
  // Only the first count_ entries hold records; new slots are left uninitialized. Null while
  // capacity_ is 0.
  FRecord* entries_ = nullptr;
};

// A process-wide list of functions, run in registration order.
void addGlobalCallback(void (*function)());
void runGlobalCallbacks();
