// CmHashTable: a container of element pointers in a fixed number of buckets (chains), placed by
// the element's hashCode for the bucket count; duplicates allowed.
#pragma once

#include "framework/base/Container.h"

class CmHashTable : public CmContainer {
  CM_CLASS(CmHashTable, CmContainer)
 public:
  struct Node {
    Node* next;
    CmObject* element;
  };

  class Bucket {
   public:
    Bucket() = default;
    ~Bucket() { clear(false, nullptr); }
    Bucket(const Bucket&) = delete;
    Bucket& operator=(const Bucket&) = delete;

    bool append(CmObject* element);
    // Identity: unlinks the first node holding element; releases it through owner when asked.
    bool removeNode(CmObject* element, bool release, const CmContainer* owner);
    void clear(bool release, const CmContainer* owner);
    CmObject* findEqual(const CmObject* object) const;  // element->isEqual(object)
    bool containsEqual(const CmObject* object) const { return findEqual(object) != nullptr; }
    bool contains(const CmObject* element) const;
    bool removeEqual(const CmObject* object, bool release, const CmContainer* owner);

    int32_t getChainCount() const { return chainCount_; }
    Node* getHead() const { return head_; }
    Node* getTail() const { return tail_; }

   private:
    int32_t chainCount_ = 0;
    Node* head_ = nullptr;
    Node* tail_ = nullptr;
  };

  // n <= 0 works as one bucket.
  explicit CmHashTable(int buckets = 10);
  CmHashTable(const CmHashTable& other);
  explicit CmHashTable(const CmContainer& other);
  CmHashTable& operator=(const CmHashTable& other);
  ~CmHashTable() override;
  CmObject* clone() const override { return new CmHashTable(*this); }

  int getSize() const override { return count_; }  // bucket count
  int getCount() const override { return elementCount_; }
  bool isEmpty() const override { return elementCount_ == 0; }
  bool add(CmObject* element) override;
  bool removeAtIterator(CmIterator& iterator) override;  // identity, searched from bucket 0
  bool remove(CmObject* element) override;  // first x->isEqual(element) in its bucket
  bool removeAt(int index) override;
  void removeAll() override;  // the buckets stay
  // findEqual, containsEqual and contains look in the object's bucket only.
  CmObject* findEqual(const CmObject* object) const override;
  bool containsEqual(const CmObject* object) const override;
  bool contains(const CmObject* element) const override;
  int countEqual(const CmObject* object) const override;  // whole table, x->isEqual(object)
  CmIterator* newIterator() const override;

  // Rebuilds with n buckets (n < 1 counts as 1), keeping iteration order within each bucket.
  bool setBucketCount(int n);
  int getBucketCount() const { return count_; }
  const Bucket* getBucket(int index) const;
  // Bucket of an object: its hashCode, reduced into range.
  int bucketOf(const CmObject* object) const;

 private:
  bool makeBuckets(int n);  // replaces nothing; false when the array cannot be allocated
  bool ensureBuckets();
  bool removeIdentical(CmObject* element);
  void destroyBuckets();

  int32_t elementCount_ = 0;
  Bucket* buckets_ = nullptr;
};
