/*
 * Implements a singly linked list of values, a growable record array and a process-wide callback
 * list built on the first. Removal by value and by iterator both end in removeAt, so links, counts
 * and shifting are maintained in one place. Iterators read the live container, not a snapshot, and
 * a lookup miss gives the container's spare element or -1.
 */
#include "framework/base/ValueContainers.h"

#include <cstring>
#include <new>

#include "framework/base/MetaClass.h"

CM_REGISTER_CLASS(FPointer, CmObject, 0);
CM_REGISTER_CLASS(FIndex, CmObject, 0);

// Compares addresses as unsigned integers because relational operators on unrelated pointers have
// no specified order. The difference itself is not returned, as it may not fit an int.
int FPointer::compare(const CmObject* other) const {
  const auto* o = dynamic_cast<const FPointer*>(other);
  if (!o) return CmObject::compare(other);
  uintptr_t a = reinterpret_cast<uintptr_t>(pointer_);
  uintptr_t b = reinterpret_cast<uintptr_t>(o->pointer_);
  return a == b ? 0 : (a > b ? 1 : -1);
}

namespace {

class ValueListIterator : public FValueIterator<intptr_t> {
 public:
  explicit ValueListIterator(ValueList* list) : list_(list), node_(list->getHead()) {}
  bool isDone() const override { return !node_; }
  intptr_t* next() override {
    if (!node_) return nullptr;
    intptr_t* value = &node_->value;
    node_ = node_->next;
    return value;
  }
  intptr_t* previous() override {
    if (!node_) return nullptr;
    intptr_t* value = &node_->value;
    ValueList::Node* before = nullptr;
    // Nodes have no back link, so stepping back walks from the head. At the head, before stays
    // null and the iterator is done.
    for (ValueList::Node* n = list_->getHead(); n && n != node_; n = n->next) before = n;
    node_ = before;
    return value;
  }
  intptr_t* current() const override { return node_ ? &node_->value : nullptr; }
  void first() override { node_ = list_->getHead(); }
  void last() override { node_ = list_->getTail(); }

 private:
  ValueList* list_;
  ValueList::Node* node_;
};

class RecordIterator : public FValueIterator<FRecord> {
 public:
  explicit RecordIterator(RecordArray* array) : array_(array) {}
  // Both ends count as done: previous() from index 0 leaves -1, and last() on an empty array gives
  // 0 - 1 = -1.
  bool isDone() const override { return index_ < 0 || index_ >= array_->getCount(); }
  FRecord* next() override { return isDone() ? nullptr : array_->at(index_++); }
  FRecord* previous() override { return isDone() ? nullptr : array_->at(index_--); }
  FRecord* current() const override { return array_->at(index_); }
  void first() override { index_ = 0; }
  void last() override { index_ = array_->getCount() - 1; }

 private:
  RecordArray* array_;
  int32_t index_ = 0;
};

}  // namespace

FValueIterator<intptr_t>* ValueList::newIterator() {
  return new (std::nothrow) ValueListIterator(this);
}

bool ValueList::append(intptr_t value) {
  Node* node = new (std::nothrow) Node{nullptr, value};
  if (!node) return false;
  if (tail_)
    tail_->next = node;
  else
    head_ = node;
  tail_ = node;
  ++count_;
  return true;
}

bool ValueList::removeAt(int32_t index) {
  if (index < 0 || index >= count_) return false;
  Node* before = nullptr;
  Node* n = head_;
  for (int32_t i = 0; i < index; ++i) {
    before = n;
    n = n->next;
  }
  if (before)
    before->next = n->next;
  else
    head_ = n->next;
  // For a sole node before is null, so head and tail both end up null.
  if (tail_ == n) tail_ = before;
  delete n;
  --count_;
  return true;
}

bool ValueList::remove(const intptr_t& value) { return removeAt(indexOf(value)); }

bool ValueList::removeAtIterator(FValueIterator<intptr_t>& iterator) {
  intptr_t* current = iterator.current();
  if (!current) return false;
  int32_t i = 0;
  // Matches by node address, not value, so with duplicates the exact node goes. The iterator is
  // not moved off the deleted node: call first() or last() before using it again.
  for (Node* n = head_; n; n = n->next, ++i)
    if (&n->value == current) return removeAt(i);
  return false;
}

void ValueList::removeAll() {
  Node* n = head_;
  head_ = tail_ = nullptr;
  count_ = 0;
  while (n) {
    Node* next = n->next;
    delete n;
    n = next;
  }
}

intptr_t* ValueList::find(const intptr_t& value) {
  for (Node* n = head_; n; n = n->next)
    if (n->value == value) return &n->value;
  return &spare_;
}

int32_t ValueList::indexOf(const intptr_t& value) const {
  int32_t i = 0;
  for (Node* n = head_; n; n = n->next, ++i)
    if (n->value == value) return i;
  return -1;
}

int32_t ValueList::countEqual(const intptr_t& value) const {
  int32_t k = 0;
  for (Node* n = head_; n; n = n->next) k += n->value == value ? 1 : 0;
  return k;
}

RecordArray::RecordArray(int32_t capacity, int32_t growthStep) : growthStep_(growthStep) {
  if (capacity > 0) {
    entries_ = new (std::nothrow) FRecord[size_t(capacity)];
    capacity_ = entries_ ? capacity : 0;
  }
}

FValueIterator<FRecord>* RecordArray::newIterator() { return new (std::nothrow) RecordIterator(this); }

bool RecordArray::setCapacity(int32_t n) {
  if (n < 0) return false;
  if (n == 0) {
    delete[] entries_;
    entries_ = nullptr;
    capacity_ = count_ = 0;
    return true;
  }
  // Allocated before anything changes, so a failure keeps the old records and capacity. Shrinking
  // below the count drops the records at the end.
  auto* fresh = new (std::nothrow) FRecord[size_t(n)];
  if (!fresh) return false;
  if (count_ > n) count_ = n;
  if (count_) std::memcpy(fresh, entries_, sizeof(FRecord) * size_t(count_));
  delete[] entries_;
  entries_ = fresh;
  capacity_ = n;
  return true;
}

bool RecordArray::append(const FRecord& record) {
  if (count_ >= capacity_) {
    // A step of zero or less makes the capacity fixed. The sum is taken in 64 bits so it cannot
    // overflow; with capacity 10 and step 10, the 11th append grows to 20.
    if (growthStep_ <= 0 || int64_t(capacity_) + growthStep_ > INT32_MAX) return false;
    if (!setCapacity(capacity_ + growthStep_)) return false;
  }
  entries_[count_++] = record;
  return true;
}

bool RecordArray::removeAt(int32_t index) {
  if (index < 0 || index >= count_) return false;
  // The ranges overlap, hence memmove: with 5 records, removing index 1 shifts 3 down.
  std::memmove(entries_ + index, entries_ + index + 1, sizeof(FRecord) * size_t(count_ - index - 1));
  --count_;
  return true;
}

bool RecordArray::remove(const FRecord& record) { return removeAt(indexOf(record)); }

bool RecordArray::removeAtIterator(FValueIterator<FRecord>& iterator) {
  FRecord* current = iterator.current();
  // A finished record iterator answers the spare, which lies outside entries_, so it is rejected
  // before the subtraction. The iterator must belong to this array.
  if (!current || current == &spare_) return false;
  return removeAt(int32_t(current - entries_));
}

FRecord* RecordArray::find(const FRecord& record) {
  int32_t i = indexOf(record);
  return i >= 0 ? &entries_[i] : &spare_;
}

int32_t RecordArray::indexOf(const FRecord& record) const {
  for (int32_t i = 0; i < count_; ++i)
    if (entries_[i].value == record.value) return i;
  return -1;
}

int32_t RecordArray::countEqual(const FRecord& record) const {
  int32_t k = 0;
  for (int32_t i = 0; i < count_; ++i) k += entries_[i].value == record.value ? 1 : 0;
  return k;
}

namespace {
ValueList& globalCallbacks() {
  // Built on first use, so registration also works from static initializers in other translation
  // units.
  static ValueList list;
  return list;
}
}  // namespace

void addGlobalCallback(void (*function)()) {
  if (function) globalCallbacks().append(reinterpret_cast<intptr_t>(function));
}

void runGlobalCallbacks() {
  // The next link is read after the call, so a function registered by a running callback still
  // runs in this pass. Nothing is removed, so another run calls them all again.
  for (ValueList::Node* n = globalCallbacks().getHead(); n; n = n->next)
    reinterpret_cast<void (*)()>(n->value)();
}
