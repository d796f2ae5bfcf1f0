/*
 * Implements arrays of object pointers: CmArrayBase manages the slots, CmArray keeps the order its
 * callers choose, and CmOrderedArray places elements by compare. Insertions pass through
 * insertSlot, which makes room, shifts the tail and retains the element, while removals pass
 * through removeAt or removeAll, which release it; addSorted does the same work in bulk. Searches
 * come in two kinds, by identity (same pointer) and by isEqual or compare. The binary searches
 * rely on the elements already being in compare order, which CmArray does not enforce.
 */
#include "framework/base/Arrays.h"

#include <cstring>
#include <new>

#include "framework/base/MetaClass.h"
#include "framework/base/Persistence.h"

CM_REGISTER_CLASS(CmArray, CmContainer, 0);
CM_REGISTER_CLASS(CmOrderedArray, CmContainer, 0);

namespace {

// next and previous return the element at the index and then step, so after next() current() is
// the following element. The count is read live from the array, which must outlive the iterator.
// On an empty array last() sets -1, which counts as done.
class ArrayIterator : public CmIterator {
 public:
  ArrayIterator(const CmArrayBase* array) : array_(array) {}
  bool isDone() const override { return index_ < 0 || index_ >= array_->getCount(); }
  CmObject* next() override {
    if (isDone()) return nullptr;
    return array_->items()[index_++];
  }
  CmObject* previous() override {
    if (isDone()) return nullptr;
    return array_->items()[index_--];
  }
  CmObject* current() const override { return isDone() ? nullptr : array_->items()[index_]; }
  void first() override { index_ = 0; }
  void last() override { index_ = array_->getCount() - 1; }

 private:
  const CmArrayBase* array_;
  int index_ = 0;
};

CmObject** allocateSlots(int n) { return n > 0 ? new (std::nothrow) CmObject*[size_t(n)] : nullptr; }

}  // namespace

CmArrayBase::CmArrayBase(int capacity, int growthStep) : growthStep_(growthStep) {
  if (capacity > 0) {
    items_ = allocateSlots(capacity);
    capacity_ = items_ ? capacity : 0;
  }
}

// Takes over the capacity and growth step but copies no elements itself.
CmArrayBase::CmArrayBase(const CmArrayBase& other)
    : CmArrayBase(other.capacity_, other.growthStep_) {}

// A growth step of 0 fixes the capacity at the other's count; makeRoom then refuses further
// elements.
CmArrayBase::CmArrayBase(const CmContainer& other) : CmArrayBase(other.getCount(), 0) {}

// Frees the slots alone. The derived destructors call removeAll first so that the elements are
// released.
CmArrayBase::~CmArrayBase() { delete[] items_; }

void CmArrayBase::assignFrom(const CmArrayBase& other) {
  // Without this test, removeAll would empty the source before it is copied.
  if (&other == this) return;
  removeAll();
  delete[] items_;
  items_ = allocateSlots(other.capacity_);
  capacity_ = items_ ? other.capacity_ : 0;
  growthStep_ = other.growthStep_;
  count_ = 0;
  copyFrom(other);
}

CmIterator* CmArrayBase::newIterator() const { return new (std::nothrow) ArrayIterator(this); }

bool CmArrayBase::setCapacity(int n) {
  if (n < 0) return false;
  // Handled apart because allocateSlots(0) returns null, which would look like a failure below.
  if (n == 0) {
    removeAll();
    delete[] items_;
    items_ = nullptr;
    capacity_ = 0;
    return true;
  }
  // The new slots are obtained before anything changes, so a failure leaves the array intact. When
  // shrinking, elements from position n on are released.
  CmObject** slots = allocateSlots(n);
  if (!slots) return false;
  for (int i = n; i < count_; ++i) releaseElement(items_[i]);
  if (count_ > n) count_ = n;
  if (count_) std::memcpy(slots, items_, sizeof(CmObject*) * size_t(count_));
  delete[] items_;
  items_ = slots;
  capacity_ = n;
  return true;
}

bool CmArrayBase::makeRoom() {
  if (count_ < capacity_) return true;
  if (growthStep_ <= 0) return false;
  // By the step, and by half the capacity once that holds 16 steps: n additions then copy
  // O(n) slots in all, where a fixed step alone copies about n * n / (2 * step).
  const int64_t extra = capacity_ >= 16 * int64_t(growthStep_) ? capacity_ / 2 : growthStep_;
  // With a step of 10, capacity 150 grows to 160, and 160 then grows by half to 240. At INT32_MAX
  // there is no growth left and the call fails.
  int64_t wanted = int64_t(capacity_) + extra;
  if (wanted > INT32_MAX) wanted = INT32_MAX;
  return wanted > capacity_ && setCapacity(int(wanted));
}

bool CmArrayBase::insertSlot(int index, CmObject* element) {
  // Room is made last, so a bad index or null element does not grow the array. An index equal to
  // count_ appends.
  if (!element || index < 0 || index > count_ || !makeRoom()) return false;
  std::memmove(items_ + index + 1, items_ + index, sizeof(CmObject*) * size_t(count_ - index));
  items_[index] = element;
  ++count_;
  retainElement(element);
  return true;
}

bool CmArrayBase::removeAt(int index) {
  if (index < 0 || index >= count_) return false;
  CmObject* element = items_[index];
  std::memmove(items_ + index, items_ + index + 1, sizeof(CmObject*) * size_t(count_ - index - 1));
  // The slot and count are settled before the release, so code run by it finds a consistent array.
  items_[--count_] = nullptr;
  releaseElement(element);
  return true;
}

// Removes what current() shows, not what next() last returned. A finished iterator gives null,
// then index -1, and so false.
bool CmArrayBase::removeAtIterator(CmIterator& iterator) {
  return removeAt(indexOfIdentical(iterator.current()));
}

void CmArrayBase::removeAll() {
  int n = count_;
  // Set to 0 first, so that code run by a release sees an empty array.
  count_ = 0;
  for (int i = 0; i < n; ++i) {
    CmObject* element = items_[i];
    items_[i] = nullptr;
    releaseElement(element);
  }
}

CmObject* CmArrayBase::at(int index) const {
  return index >= 0 && index < count_ ? items_[index] : nullptr;
}

int CmArrayBase::indexOfIdentical(const CmObject* element) const {
  if (!element) return -1;
  for (int i = 0; i < count_; ++i)
    if (items_[i] == element) return i;
  return -1;
}

int CmArrayBase::indexOfIterator(const CmIterator& iterator) const {
  return iterator.isDone() ? -1 : indexOfIdentical(iterator.current());
}

CmArray::~CmArray() { removeAll(); }

bool CmArray::add(CmObject* element) { return insertSlot(count_, element); }

// Matches by pointer, unlike CmOrderedArray::remove, which matches by isEqual.
bool CmArray::remove(CmObject* element) {
  if (!element || count_ == 0) return false;
  return removeAt(indexOfIdentical(element));
}

int CmArray::indexOfEqualElement(const CmObject* object) const {
  if (!object) return -1;
  for (int i = 0; i < count_; ++i)
    if (items_[i]->isEqual(object)) return i;
  return -1;
}

CmObject* CmArray::findEqual(const CmObject* object) const {
  int i = indexOfEqualElement(object);
  return i >= 0 ? items_[i] : nullptr;
}

bool CmArray::containsEqual(const CmObject* object) const { return indexOfEqualElement(object) >= 0; }
bool CmArray::contains(const CmObject* element) const { return indexOfIdentical(element) >= 0; }

int CmArray::countEqual(const CmObject* object) const {
  if (!object) return 0;
  int n = 0;
  for (int i = 0; i < count_; ++i) n += items_[i]->isEqual(object) ? 1 : 0;
  return n;
}

// The growth step goes ahead of the elements; readBinary depends on this order.
bool CmArray::writeBinary(FObjectArchive& archive) {
  FBinaryIO* stream = archive.getStream();
  return stream && stream->writeInt32(growthStep_) && CmContainer::writeBinary(archive);
}

bool CmArray::readBinary(FObjectArchive& archive) {
  FBinaryIO* stream = archive.getStream();
  int32_t step = 0;
  if (!stream || !stream->readInt32(step)) return false;
  // The slots grow as elements arrive, never by more than kMaxReadGrowthStep at a time; the
  // step kept is cut to that as well.
  if (step > kMaxReadGrowthStep) step = kMaxReadGrowthStep;
  // makeRoom refuses to grow with a step of 0 or less, so 10 stands in while the elements are
  // read. The stored step is put back afterwards, even if reading fails.
  growthStep_ = step > 0 ? step : 10;
  const bool ok = CmContainer::readBinary(archive);
  growthStep_ = step;
  return ok;
}

bool CmArray::insertAt(int index, CmObject* element) { return insertSlot(index, element); }

bool CmArray::replaceAt(int index, CmObject* element) {
  if (!element || index < 0 || index >= count_) return false;
  CmObject* old = items_[index];
  items_[index] = element;
  exchangeElement(old, element);
  return true;
}

// Finds where element belongs within lo to hi, both inclusive; a hi of 0 or less means up to the
// last element. An element equal to the first goes before it if the last is greater, while one
// equal to an inner element goes after its equals.
int CmArray::sortedPosition(const CmObject* element, int lo, int hi) const {
  if (!element) return -1;
  if (count_ == 0) return 0;
  if (hi <= 0 || hi >= count_) hi = count_ - 1;
  if (lo < 0) lo = 0;
  if (hi == count_ - 1 && element->compare(items_[count_ - 1]) >= 0) return count_;
  if (lo == 0 && element->compare(items_[0]) <= 0) return 0;
  // The search ends at the insertion point, one before it, or on an equal element, and the scan
  // forward settles which. For 25 in 10, 20, 30, 40, 50 it ends at index 1, and the scan moves on
  // to 2.
  int mid = lo;
  while (lo <= hi) {
    mid = (lo + hi) / 2;
    int c = element->compare(items_[mid]);
    if (c == 0) break;
    if (c > 0)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  while (mid < count_ && element->compare(items_[mid]) >= 0) ++mid;
  return mid;
}

bool CmArray::insertSorted(CmObject* element) {
  if (!element) return false;
  if (count_ == 0) return add(element);
  return insertAt(sortedPosition(element, 0, -1), element);
}

// Merges a container whose elements must be in order into this array, also in order. Capacity is
// set directly, so an array with growth step 0 grows too. Later failures leave the elements
// untouched.
bool CmArray::addSorted(const CmContainer& other) {
  if (&other == this) return false;
  int n = other.getCount();
  if (n <= 0) return true;
  if (int64_t(count_) + n > INT32_MAX) return false;
  if (count_ + n > capacity_ && !setCapacity(count_ + n)) return false;
  // The other's elements in order (a container may walk slowly by position).
  CmObject** incoming = allocateSlots(n);
  if (!incoming) return false;
  {
    CmIterator* it = other.newIterator();
    int k = 0;
    while (it && !it->isDone() && k < n) incoming[k++] = it->next();
    delete it;
    if (k < n) {
      delete[] incoming;
      return false;
    }
  }
  for (int i = 0; i < n; ++i)
    if (!incoming[i]) {
      delete[] incoming;
      return false;
    }
  // Two cheap cases come first: everything belongs behind the present elements, or everything
  // belongs before them.
  if (count_ == 0 || incoming[0]->compare(items_[count_ - 1]) >= 0) {
    std::memcpy(items_ + count_, incoming, sizeof(CmObject*) * size_t(n));
  } else if (incoming[n - 1]->compare(items_[0]) <= 0) {
    std::memmove(items_ + n, items_, sizeof(CmObject*) * size_t(count_));
    std::memcpy(items_, incoming, sizeof(CmObject*) * size_t(n));
  } else {
    // Insertion points among the existing elements; each search starts at the previous point.
    int* points = new (std::nothrow) int[size_t(n)];
    if (!points) {
      delete[] incoming;
      return false;
    }
    int lo = 0;
    for (int i = 0; i < n; ++i) {
      points[i] = lo >= count_ ? count_ : sortedPosition(incoming[i], lo, -1);
      // The points must not descend, because the backward pass uses each one as the end of the
      // block before it.
      if (points[i] < lo) points[i] = lo;
      lo = points[i];
    }
    // From the back: each block of existing elements moves once to its final place.
    int end = count_;
    // For 10, 20, 30 and incoming 15, 25 the points are 1 and 2. First 30 moves to slot 4 and 25
    // enters slot 3, then 20 moves to slot 2 and 15 enters slot 1.
    for (int i = n - 1; i >= 0; --i) {
      int start = points[i];
      if (end > start)
        std::memmove(items_ + start + i + 1, items_ + start, sizeof(CmObject*) * size_t(end - start));
      items_[start + i] = incoming[i];
      end = start;
    }
    delete[] points;
  }
  count_ += n;
  // The elements were placed by raw copies that bypass insertSlot, so they are retained here.
  for (int i = 0; i < n; ++i) retainElement(incoming[i]);
  delete[] incoming;
  return true;
}

namespace {

// Ranges of ten or more elements are partitioned around the middle one, and shorter ones are
// finished by the insertion sort below. Recursing into the smaller part keeps the depth to about
// log2 of the count. Swaps can reorder equal elements, so the sort is not stable.
void quickSort(CmObject** items, int lo, int hi) {
  while (hi - lo > 8) {
    CmObject* pivot = items[lo + (hi - lo) / 2];
    int i = lo, j = hi;
    while (i <= j) {
      while (i <= hi && items[i]->compare(pivot) < 0) ++i;
      while (j >= lo && pivot->compare(items[j]) < 0) --j;
      if (i <= j) {
        CmObject* t = items[i];
        items[i] = items[j];
        items[j] = t;
        ++i;
        --j;
      }
    }
    // Recurse into the smaller part; loop on the larger.
    if (j - lo < hi - i) {
      if (lo < j) quickSort(items, lo, j);
      lo = i;
    } else {
      if (i < hi) quickSort(items, i, hi);
      hi = j;
    }
  }
  for (int k = lo + 1; k <= hi; ++k) {
    CmObject* x = items[k];
    int m = k - 1;
    while (m >= lo && x->compare(items[m]) < 0) {
      items[m + 1] = items[m];
      --m;
    }
    items[m + 1] = x;
  }
}

}  // namespace

void CmArray::sort() {
  if (count_ > 1) quickSort(items_, 0, count_ - 1);
}

bool CmArray::swap(int i, int j) {
  if (i < 0 || j < 0 || i >= count_ || j >= count_) return false;
  CmObject* t = items_[i];
  items_[i] = items_[j];
  items_[j] = t;
  return true;
}

CmOrderedArray::~CmOrderedArray() { removeAll(); }

// An element goes after those it compares equal to, so equals keep the order in which they were
// added. Adding 3 to 1, 3, 3, 5 hits index 1, and the forward scan ends at 3.
bool CmOrderedArray::add(CmObject* element) {
  if (!element || !makeRoom()) return false;
  int position;
  if (count_ == 0 || element->compare(items_[0]) < 0) {
    position = 0;
  } else if (element->compare(items_[count_ - 1]) >= 0) {
    position = count_;
  } else {
    int lo = 0, hi = count_ - 1, mid = 0;
    while (lo <= hi) {
      mid = (lo + hi) / 2;
      int c = items_[mid]->compare(element);
      if (c == 0) break;
      if (c < 0)
        lo = mid + 1;
      else
        hi = mid - 1;
    }
    // Ends one past the last element that element does not sort below.
    while (mid > 0 && element->compare(items_[mid - 1]) < 0) --mid;
    while (mid < count_ && element->compare(items_[mid]) >= 0) ++mid;
    position = mid;
  }
  return insertSlot(position, element);
}

// One or two elements are tested with isEqual; from three on, compare decides, and the first of a
// run of equals is returned. Both tests should therefore agree for the stored classes.
int CmOrderedArray::indexOf(const CmObject* object) const {
  if (!object || count_ == 0) return -1;
  if (count_ <= 2) {
    for (int i = 0; i < count_; ++i)
      if (items_[i]->isEqual(object)) return i;
    return -1;
  }
  int lo = 0, hi = count_ - 1;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    int c = items_[mid]->compare(object);
    if (c == 0) {
      while (mid > 0 && items_[mid - 1]->compare(object) == 0) --mid;
      return mid;
    }
    if (c < 0)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  return -1;
}

// indexOf gives the start of the run, and the scan from there picks the first element that isEqual
// accepts.
bool CmOrderedArray::remove(CmObject* element) {
  int i = indexOf(element);
  if (i < 0) return false;
  for (; i < count_; ++i)
    if (items_[i]->isEqual(element)) return removeAt(i);
  return false;
}

// Several elements may compare equal, so the scan goes on from the first match to the very pointer
// given.
bool CmOrderedArray::removeIdentical(CmObject* element) {
  int i = indexOf(element);
  if (i < 0) return false;
  for (; i < count_; ++i)
    if (items_[i] == element) return removeAt(i);
  return false;
}

CmObject* CmOrderedArray::findEqual(const CmObject* object) const {
  int i = indexOf(object);
  return i >= 0 ? items_[i] : nullptr;
}

bool CmOrderedArray::containsEqual(const CmObject* object) const { return indexOf(object) >= 0; }

// Tests each element with isEqual and so does not depend on the order.
int CmOrderedArray::countEqual(const CmObject* object) const {
  if (!object) return 0;
  int n = 0;
  for (int i = 0; i < count_; ++i) n += items_[i]->isEqual(object) ? 1 : 0;
  return n;
}
