/*
 * Checks the plain and the ordered array with small fixed cases, then with random ones compared
 * against the standard library's sort, search and merge. The random generators have fixed seeds,
 * so a failure repeats. Ownership is observed through reference counts: an element starts at 1,
 * and a sharing array adds one for as long as it holds it. Many elements are locals, so a sharing
 * array has to let go of them before they are destroyed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>

#include "ContainerFixtures.h"
#include "framework/base/Arrays.h"
#include "framework/base/Lists.h"
#include "framework/base/MetaClass.h"

namespace array_test {

TEST(Array, CreatedByNameGrowsByTenSlots) {
  // The deleter calls release because the object is reference counted.
  std::unique_ptr<CmArray, void (*)(CmArray*)> array(
      static_cast<CmArray*>(CmClassRegistry::createObject("CmArray")), [](CmArray* a) { a->release(); });
  ASSERT_NE(array, nullptr);
  EXPECT_EQ(array->getSize(), 0);
  std::vector<TestValue> values(11);
  array->add(&values[0]);
  // The first add takes the capacity from 0 to 10, and the eleventh takes it to 20.
  EXPECT_EQ(array->getSize(), 10);
  for (int i = 1; i < 11; ++i) array->add(&values[i]);
  EXPECT_EQ(array->getSize(), 20);
  EXPECT_EQ(array->getCount(), 11);
}

TEST(Array, BuiltFromAContainerIsFullUntilItsCapacityIsSet) {
  CmLinkedList list;
  TestValue a(1), b(2), c(3);
  list.add(&a);
  list.add(&b);
  // The capacity equals the two copied elements and does not grow by itself, so adding and
  // inserting fail until setCapacity makes room.
  CmArray array(list);
  EXPECT_EQ(array.getSize(), 2);
  EXPECT_FALSE(array.add(&c));
  EXPECT_FALSE(array.insertAt(0, &c));
  EXPECT_TRUE(array.setCapacity(3));
  EXPECT_TRUE(array.add(&c));
  EXPECT_EQ(valuesOf(array), (std::vector<int>{1, 2, 3}));
}

TEST(Array, PositionalOperationsAndCapacityCuts) {
  CmArray array(2, 2);
  array.setOwnership(CmContainer::kShared);
  TestValue a(1), b(2), c(3), d(4);
  EXPECT_TRUE(array.insertAt(0, &b));
  EXPECT_TRUE(array.insertAt(1, &d));  // count: appends
  // With two elements held, index 2 would append, but 3 would leave a gap and is refused.
  EXPECT_FALSE(array.insertAt(3, &a));
  EXPECT_TRUE(array.insertAt(0, &a));
  EXPECT_TRUE(array.insertAt(2, &c));
  EXPECT_EQ(valuesOf(array), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_TRUE(array.swap(0, 3));
  EXPECT_FALSE(array.swap(0, 4));
  EXPECT_EQ(valuesOf(array), (std::vector<int>{4, 2, 3, 1}));
  // The order is 4, 2, 3, 1 here, so c and a lose the array's reference while d and b keep it.
  EXPECT_TRUE(array.setCapacity(2));  // releases the elements at 2 and beyond
  EXPECT_EQ(array.getCount(), 2);
  EXPECT_EQ(c.getRefCount(), 1);
  EXPECT_EQ(a.getRefCount(), 1);
  EXPECT_EQ(d.getRefCount(), 2);
  EXPECT_TRUE(array.replaceAt(1, &c));
  EXPECT_EQ(b.getRefCount(), 1);
  EXPECT_EQ(c.getRefCount(), 2);
  // Also needed for cleanup: the elements are declared after the array and destroyed before it, so
  // it must drop its references first.
  EXPECT_TRUE(array.setCapacity(0));
  EXPECT_EQ(d.getRefCount(), 1);
  EXPECT_EQ(array.getSize(), 0);
}

TEST(Array, InsertSortedPutsAnEqualFirstElementInFrontUnlikeOrderedAdd) {
  CmArray array;
  CmOrderedArray ordered;
  TestRank r1(1), r2(2), r3(3), first(1);
  for (CmObject* r : {&r1, &r2, &r3}) {
    array.insertSorted(r);
    ordered.add(r);
  }
  array.insertSorted(&first);
  ordered.add(&first);
  EXPECT_EQ(array.at(0), &first);
  EXPECT_EQ(ordered.at(1), &first);
  TestRank mid(2);
  // The array holds ranks 1, 1, 2, 3; the position after the equal 2 at index 2 is 3.
  EXPECT_EQ(array.sortedPosition(&mid, 0, -1), 3);  // after the equal inner element
}

TEST(OrderedArray, IndexOfFindsTheFirstOfARunAndRemoveUsesIsEqual) {
  CmOrderedArray ordered;
  TestRank a(5), b(5), c(5);
  ordered.add(&a);
  ordered.add(&b);
  ordered.add(&c);
  TestRank probe(5);
  EXPECT_EQ(ordered.indexOf(&probe), 0);
  EXPECT_EQ(ordered.findEqual(&probe), &a);
  EXPECT_FALSE(ordered.remove(&probe));  // equal by compare, not isEqual (identity)
  EXPECT_TRUE(ordered.remove(&b));
  EXPECT_EQ(ordered.at(0), &a);
  EXPECT_EQ(ordered.at(1), &c);
  EXPECT_TRUE(ordered.removeIdentical(&c));
  EXPECT_EQ(ordered.getCount(), 1);
}

TEST(OrderedArray, AddKeepsRandomInputSorted) {
  std::mt19937 rng(7);
  CmOrderedArray ordered(0, 4);
  // The array takes over the new elements and releases them when it goes.
  ordered.setOwnership(CmContainer::kOwning);
  std::vector<int> expected;
  for (int i = 0; i < 300; ++i) {
    int v = int(rng() % 50);
    ordered.add(new TestValue(v));
    expected.push_back(v);
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(valuesOf(ordered), expected);
  TestValue probe(17);
  int first = int(std::lower_bound(expected.begin(), expected.end(), 17) - expected.begin());
  // With duplicates, indexOf must give the first equal element, which is what lower_bound finds;
  // -1 if 17 was never drawn.
  EXPECT_EQ(ordered.indexOf(&probe), std::binary_search(expected.begin(), expected.end(), 17) ? first : -1);
}

TEST(Array, IteratorSkipsAfterRemovalAndStopsBeforeTheFirst) {
  CmArray array;
  TestValue a(1), b(2), c(3);
  array.add(&a);
  array.add(&b);
  array.add(&c);
  std::unique_ptr<CmIterator> it(array.newIterator());
  // previous returns the current element and then steps back.
  EXPECT_EQ(it->previous(), &a);  // steps before the first element
  EXPECT_TRUE(it->isDone());
  EXPECT_EQ(it->next(), nullptr);
  // Once the iterator stands before the first element, next does not bring it back; only a restart
  // does.
  it->first();
  EXPECT_EQ(it->next(), &a);
  array.remove(&a);
  // The iterator already stood at index 1. Removing a moves b to index 0 and c to index 1, so b is
  // skipped.
  EXPECT_EQ(it->next(), &c);  // b moved down under the iterator
  EXPECT_EQ(array.indexOfIterator(*it), -1);
}

TEST(Array, SortAndAddSortedAgreeWithTheStandardLibrary) {
  std::mt19937 rng(11);
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    // Owns the elements, since the array only shares them; declared first so that it outlives the
    // array.
    std::vector<std::unique_ptr<TestValue>> pool;
    auto make = [&pool](int v) {
      pool.emplace_back(new TestValue(v));
      return pool.back().get();
    };
    CmArray array;
    array.setOwnership(CmContainer::kShared);
    std::vector<int> expected;
    int n = int(rng() % 40);
    for (int i = 0; i < n; ++i) {
      int v = int(rng() % 30);
      array.add(make(v));
      expected.push_back(v);
    }
    array.sort();
    std::sort(expected.begin(), expected.end());
    ASSERT_EQ(valuesOf(array), expected);

    // A sorted run that lands before, after or among the elements.
    CmArray run;
    int m = int(rng() % 12);
    // The elements lie in 0 to 29. A base of -50 puts the run wholly before them, 60 wholly after,
    // and 0 among them.
    int base = int(rng() % 3) == 0 ? -50 : (rng() % 2 ? 60 : 0);
    std::vector<int> incoming;
    for (int i = 0; i < m; ++i) incoming.push_back(base + int(rng() % 30));
    std::sort(incoming.begin(), incoming.end());
    for (int v : incoming) run.add(make(v));
    ASSERT_TRUE(array.addSorted(run));
    std::vector<int> merged;
    std::merge(expected.begin(), expected.end(), incoming.begin(), incoming.end(),
               std::back_inserter(merged));
    EXPECT_EQ(valuesOf(array), merged);
    if (m) {
      // One reference is the element's own and one the sharing array's; run adds none.
      EXPECT_EQ(run.at(0)->getRefCount(), 2);
    }
    // The merge uses spare slots or grows no further than needed. With n = 13 the capacity is 20:
    // m = 5 stays within 20, m = 11 gives at most 24.
    EXPECT_LE(array.getSize(), std::max(n + m, 10 * ((n + 9) / 10)));
    array.removeAll();
  }
}

}  // namespace array_test
