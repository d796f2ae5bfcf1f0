/*
 * Stores element pointers in an array of singly linked chains and walks them in bucket order.
 * Adding, looking up and removing by equality go through bucketOf to a single chain, while
 * removeIdentical, countEqual and removeAll go over the whole array. Bucket manages the nodes and
 * releases an element only when told to; CmHashTable decides that from ownership_ and keeps
 * elementCount_ in step with each successful chain operation. HashIterator reads the same buckets
 * through a raw node pointer, so after its node is removed or the buckets are rebuilt it must be
 * repositioned with first() or last().
 */
#include "framework/base/HashTable.h"

#include <new>

#include "framework/base/MetaClass.h"

CM_REGISTER_CLASS(CmHashTable, CmContainer, 0);

namespace {

// The position is the pair bucket_ and node_; a null node_ means done, whichever end was passed.
class HashIterator : public CmIterator {
 public:
  using Node = CmHashTable::Node;
  explicit HashIterator(const CmHashTable* table) : table_(table) { first(); }

  bool isDone() const override { return node_ == nullptr; }
  CmObject* current() const override { return node_ ? node_->element : nullptr; }

  void first() override {
    node_ = nullptr;
    for (bucket_ = 0; bucket_ < table_->getBucketCount(); ++bucket_) {
      const CmHashTable::Bucket* b = table_->getBucket(bucket_);
      if (b && b->getChainCount()) {
        node_ = b->getHead();
        return;
      }
    }
  }

  void last() override {
    node_ = nullptr;
    for (bucket_ = table_->getBucketCount() - 1; bucket_ >= 0; --bucket_) {
      const CmHashTable::Bucket* b = table_->getBucket(bucket_);
      if (b && b->getChainCount()) {
        node_ = b->getTail();
        return;
      }
    }
  }

  // Returns the element it leaves, not the one it arrives at, and skips empty buckets. With chains
  // [a, b], [], [c], calls after first() return a, b, c and then null.
  CmObject* next() override {
    if (!node_) return nullptr;
    CmObject* element = node_->element;
    node_ = node_->next;
    while (!node_ && ++bucket_ < table_->getBucketCount()) {
      const CmHashTable::Bucket* b = table_->getBucket(bucket_);
      if (b->getChainCount()) node_ = b->getHead();
    }
    return element;
  }

  // Nodes link forward only, so the predecessor is found by walking the chain from its head. The
  // head has none, and the position then moves to the tail of the nearest earlier non-empty
  // bucket: in [a, b], [], [c], a call at c returns c and stops at b.
  CmObject* previous() override {
    if (!node_) return nullptr;
    CmObject* element = node_->element;
    const CmHashTable::Bucket* b = table_->getBucket(bucket_);
    Node* before = nullptr;
    for (Node* n = b->getHead(); n && n != node_; n = n->next) before = n;
    node_ = before;
    while (!node_ && --bucket_ >= 0) {
      b = table_->getBucket(bucket_);
      if (b->getChainCount()) node_ = b->getTail();
    }
    return element;
  }

 private:
  const CmHashTable* table_;
  Node* node_ = nullptr;
  int bucket_ = 0;
};

}  // namespace

bool CmHashTable::Bucket::append(CmObject* element) {
  Node* node = new (std::nothrow) Node{nullptr, element};
  if (!node) return false;
  if (tail_)
    tail_->next = node;
  else
    head_ = node;
  tail_ = node;
  ++chainCount_;
  return true;
}

bool CmHashTable::Bucket::removeNode(CmObject* element, bool release, const CmContainer* owner) {
  Node* before = nullptr;
  for (Node* n = head_; n; before = n, n = n->next) {
    if (n->element != element) continue;
    if (before)
      before->next = n->next;
    else
      head_ = n->next;
    // When the only node goes, before is null and tail_ empties with head_; a stale tail_ would
    // make the next append link onto a deleted node.
    if (tail_ == n) tail_ = before;
    --chainCount_;
    delete n;
    // Released last, once the chain no longer refers to the element, because the release may end
    // its life.
    if (release && owner) owner->releaseElement(element);
    return true;
  }
  return false;
}

void CmHashTable::Bucket::clear(bool release, const CmContainer* owner) {
  Node* n = head_;
  // The chain is detached first, so code reached through releaseElement sees an empty bucket and
  // not nodes that are being deleted.
  head_ = tail_ = nullptr;
  chainCount_ = 0;
  while (n) {
    Node* next = n->next;
    if (release && owner) owner->releaseElement(n->element);
    delete n;
    n = next;
  }
}

CmObject* CmHashTable::Bucket::findEqual(const CmObject* object) const {
  if (!object) return nullptr;
  for (Node* n = head_; n; n = n->next)
    if (n->element->isEqual(object)) return n->element;
  return nullptr;
}

bool CmHashTable::Bucket::contains(const CmObject* element) const {
  for (Node* n = head_; n; n = n->next)
    if (n->element == element) return true;
  return false;
}

bool CmHashTable::Bucket::removeEqual(const CmObject* object, bool release,
                                      const CmContainer* owner) {
  CmObject* found = findEqual(object);
  return found ? removeNode(found, release, owner) : false;
}

CmHashTable::CmHashTable(int buckets) { makeBuckets(buckets < 1 ? 1 : buckets); }

CmHashTable::CmHashTable(const CmHashTable& other) : CmContainer(other) {
  makeBuckets(other.count_ < 1 ? 1 : other.count_);
  copyFrom(other);
}

CmHashTable::CmHashTable(const CmContainer& other) {
  int n = other.getCount();
  // One bucket per element of the source: 25 elements give 25 buckets, an empty source gives one.
  makeBuckets(n < 1 ? 1 : n);
  copyFrom(other);
}

CmHashTable& CmHashTable::operator=(const CmHashTable& other) {
  if (&other != this) {
    // removeAll must come before destroyBuckets: the Bucket destructor clears with release false,
    // so deleting the array first would drop owned or shared elements unreleased.
    removeAll();
    destroyBuckets();
    makeBuckets(other.count_ < 1 ? 1 : other.count_);
    elementCount_ = 0;
    copyFrom(other);
  }
  return *this;
}

CmHashTable::~CmHashTable() {
  removeAll();
  destroyBuckets();
}

bool CmHashTable::makeBuckets(int n) {
  buckets_ = n > 0 ? new (std::nothrow) Bucket[size_t(n)] : nullptr;
  // count_ is 0 whenever the array is missing; ensureBuckets then tries again with one bucket at
  // the next add.
  count_ = buckets_ ? n : 0;
  return buckets_ != nullptr;
}

bool CmHashTable::ensureBuckets() { return buckets_ || makeBuckets(1); }

void CmHashTable::destroyBuckets() {
  delete[] buckets_;
  buckets_ = nullptr;
  count_ = 0;
}

const CmHashTable::Bucket* CmHashTable::getBucket(int index) const {
  return buckets_ && index >= 0 && index < count_ ? &buckets_[index] : nullptr;
}

// The remainder of a negative hash is negative in C++, so it is shifted up: with 10 buckets, -3
// becomes 7. The result depends on count_, so a position is valid only for the current bucket
// count.
int CmHashTable::bucketOf(const CmObject* object) const {
  if (count_ <= 1) return 0;
  int h = object->hashCode(count_) % count_;
  return h < 0 ? h + count_ : h;
}

CmIterator* CmHashTable::newIterator() const { return new (std::nothrow) HashIterator(this); }

bool CmHashTable::add(CmObject* element) {
  if (!element || !ensureBuckets()) return false;
  if (!buckets_[bucketOf(element)].append(element)) return false;
  // Counted and retained only after the append succeeded, so a failed add changes neither the
  // table nor the element.
  ++elementCount_;
  retainElement(element);
  return true;
}

// Tries the buckets in turn instead of hashing, so an element whose hash changed after it was
// added is still found. Of duplicates, one node goes per call.
bool CmHashTable::removeIdentical(CmObject* element) {
  if (!element || !buckets_) return false;
  bool release = ownership_ == kOwning || ownership_ == kShared;
  for (int b = 0; b < count_; ++b) {
    if (buckets_[b].removeNode(element, release, this)) {
      --elementCount_;
      return true;
    }
  }
  return false;
}

bool CmHashTable::removeAtIterator(CmIterator& iterator) {
  return removeIdentical(iterator.current());
}

bool CmHashTable::removeAt(int index) { return removeIdentical(at(index)); }

bool CmHashTable::remove(CmObject* element) {
  if (!element || !buckets_) return false;
  Bucket& bucket = buckets_[bucketOf(element)];
  // The stored element may be a different object from the argument; it is the stored one that is
  // unlinked and released.
  CmObject* found = bucket.findEqual(element);
  if (!found) return false;
  bucket.removeNode(found, ownership_ == kOwning || ownership_ == kShared, this);
  --elementCount_;
  return true;
}

void CmHashTable::removeAll() {
  bool release = ownership_ == kOwning || ownership_ == kShared;
  for (int b = 0; buckets_ && b < count_; ++b) buckets_[b].clear(release, this);
  elementCount_ = 0;
}

CmObject* CmHashTable::findEqual(const CmObject* object) const {
  if (!object || !buckets_) return nullptr;
  return buckets_[bucketOf(object)].findEqual(object);
}

bool CmHashTable::containsEqual(const CmObject* object) const {
  return CmHashTable::findEqual(object) != nullptr;
}

bool CmHashTable::contains(const CmObject* element) const {
  if (!element || !buckets_) return false;
  return buckets_[bucketOf(element)].contains(element);
}

// Also counts equal elements that findEqual would miss because they hash to another bucket.
int CmHashTable::countEqual(const CmObject* object) const {
  if (!object) return 0;
  int n = 0;
  for (int b = 0; buckets_ && b < count_; ++b)
    for (Node* node = buckets_[b].getHead(); node; node = node->next)
      n += node->element->isEqual(object) ? 1 : 0;
  return n;
}

bool CmHashTable::setBucketCount(int n) {
  if (n < 1) n = 1;
  Bucket* fresh = new (std::nothrow) Bucket[size_t(n)];
  if (!fresh) return false;
  Bucket* old = buckets_;
  int oldCount = count_;
  // bucketOf reads count_, so the new array and count must be in place before the first element is
  // assigned a bucket.
  buckets_ = fresh;
  count_ = n;
  int moved = 0;
  bool ok = true;
  for (int b = 0; old && b < oldCount; ++b) {
    // Builds new nodes for the same elements and leaves the old chains intact, which makes the
    // fallback below possible. Nothing is retained or released, as the table holds the same
    // elements before and after.
    for (Node* node = old[b].getHead(); node; node = node->next) {
      if (!fresh[bucketOf(node->element)].append(node->element)) ok = false;
      ++moved;
    }
  }
  if (!ok) {
    // Out of memory while moving: keep the old buckets.
    delete[] fresh;
    buckets_ = old;
    count_ = oldCount;
    return false;
  }
  // Deletes the old nodes only; the elements now hang in the new chains.
  delete[] old;
  elementCount_ = moved;
  return true;
}
