// Contiguous containers: CmArray (growable, positional, sortable) and CmOrderedArray (kept
// sorted by compare, binary search). CmArrayBase holds what the two share: the pointer slots,
// capacity, growth step and element count (the container's count word).
#pragma once

#include "framework/base/Container.h"

class CmArrayBase : public CmContainer {
 public:
  int getSize() const override { return capacity_; }
  bool removeAtIterator(CmIterator& iterator) override;  // identity of its current element
  bool removeAt(int index) override;
  void removeAll() override;  // the capacity stays
  CmObject* at(int index) const override;
  CmIterator* newIterator() const override;

  // 0 frees the slots (after removeAll); else reallocates, releasing elements at n and beyond.
  bool setCapacity(int n);
  int getCapacity() const { return capacity_; }
  int getGrowthStep() const { return growthStep_; }
  void setGrowthStep(int step) { growthStep_ = step; }
  // First position holding this pointer; -1 when absent.
  int indexOfIdentical(const CmObject* element) const;
  int indexOfIterator(const CmIterator& iterator) const;
  CmObject* const* items() const { return items_; }

 protected:
  CmArrayBase(int capacity, int growthStep);
  CmArrayBase(const CmArrayBase& other);                 // capacity and step of other, empty
  explicit CmArrayBase(const CmContainer& other);        // capacity = other's count, step 0
  ~CmArrayBase() override;
  void assignFrom(const CmArrayBase& other);
  bool makeRoom();  // grows when full: by the step, by half the capacity from 16 steps on
  bool insertSlot(int index, CmObject* element);

  int32_t capacity_ = 0;
  int32_t growthStep_;
  CmObject** items_ = nullptr;
};

class CmArray : public CmArrayBase {
  CM_CLASS(CmArray, CmContainer)
 public:
  CmArray(int capacity = 0, int growthStep = 10) : CmArrayBase(capacity, growthStep) {}
  CmArray(const CmArray& other) : CmArrayBase(other) { copyFrom(other); }
  explicit CmArray(const CmContainer& other) : CmArrayBase(other) { copyFrom(other); }
  CmArray& operator=(const CmArray& other) {
    assignFrom(other);
    return *this;
  }
  ~CmArray() override;
  CmObject* clone() const override { return new CmArray(*this); }

  bool add(CmObject* element) override;
  bool remove(CmObject* element) override;  // identity
  // These ask the element: element->isEqual(object).
  CmObject* findEqual(const CmObject* object) const override;
  bool containsEqual(const CmObject* object) const override;
  bool contains(const CmObject* element) const override;
  int countEqual(const CmObject* object) const override;

  // A growth step read from data is cut to this.
  static constexpr int32_t kMaxReadGrowthStep = 1024;
  // Growth step as int32, then the container form.
  bool readBinary(FObjectArchive& archive) override;
  bool writeBinary(FObjectArchive& archive) override;

  bool insertAt(int index, CmObject* element);  // index = count appends
  bool replaceAt(int index, CmObject* element);
  int indexOfEqualElement(const CmObject* object) const;
  int indexOf(const CmObject* element) const { return indexOfIdentical(element); }
  // Insertion point of element among the elements lo..hi (hi <= 0 or >= count: the last).
  int sortedPosition(const CmObject* element, int lo, int hi) const;
  bool insertSorted(CmObject* element);
  // Merges a container sorted by compare into this sorted array.
  bool addSorted(const CmContainer& other);
  void sort();  // by compare asked of the left element; equal elements in no set order
  bool swap(int i, int j);
};

class CmOrderedArray : public CmArrayBase {
  CM_CLASS(CmOrderedArray, CmContainer)
 public:
  CmOrderedArray(int capacity = 0, int growthStep = 10) : CmArrayBase(capacity, growthStep) {}
  CmOrderedArray(const CmOrderedArray& other) : CmArrayBase(other) { copyFrom(other); }
  explicit CmOrderedArray(const CmContainer& other) : CmArrayBase(other) { copyFrom(other); }
  CmOrderedArray& operator=(const CmOrderedArray& other) {
    assignFrom(other);
    return *this;
  }
  ~CmOrderedArray() override;
  CmObject* clone() const override { return new CmOrderedArray(*this); }

  bool add(CmObject* element) override;  // after every element equal to it
  // From indexOf(element) on, the first x with x->isEqual(element).
  bool remove(CmObject* element) override;
  CmObject* findEqual(const CmObject* object) const override;  // by compare
  bool containsEqual(const CmObject* object) const override;
  // Answers as containsEqual: an element equal to it by isEqual (up to two elements) or by
  // compare (three or more) counts.
  bool contains(const CmObject* element) const override { return containsEqual(element); }
  int countEqual(const CmObject* object) const override;

  // First position of the run comparing equal to object; -1 when none.
  int indexOf(const CmObject* object) const;
  bool removeIdentical(CmObject* element);
};
