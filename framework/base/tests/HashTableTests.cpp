/*
 * Exercises a hash table that keeps its elements in one chain per bucket. An element's hash code,
 * reduced by the bucket count, picks the chain, and iteration walks the buckets in index order and
 * each chain from head to tail. The expected value lists therefore show placement as well as
 * content. Ownership modes and the bucket count are then varied to see what moving, copying and
 * removing do to elements and their reference counts.
 */
#include <gtest/gtest.h>

#include <memory>

#include "ContainerFixtures.h"
#include "framework/base/HashTable.h"
#include "framework/base/Lists.h"
#include "framework/base/MetaClass.h"

namespace hash_table_test {

// Hashes to a fixed bucket, whatever the bucket count.
class FixedHash : public TestValue {
 public:
  FixedHash(int v, int bucket) : TestValue(v), bucket(bucket) {}
  int hashCode(int) const override { return bucket; }
  int bucket;
};

// Reads a single bucket from head to tail, so a test can tell which chain an element landed in and
// in what order.
std::vector<int> chain(const CmHashTable& table, int bucket) {
  std::vector<int> values;
  for (auto* n = table.getBucket(bucket)->getHead(); n; n = n->next) values.push_back(valueOf(n->element));
  return values;
}

TEST(HashTable, CreatedByNameHasTenBucketsAndPlacesByHashCode) {
  // The created object is given up through release, so the smart pointer carries a deleter that
  // calls it in place of delete.
  std::unique_ptr<CmHashTable, void (*)(CmHashTable*)> table(
      static_cast<CmHashTable*>(CmClassRegistry::createObject("CmHashTable")),
      [](CmHashTable* t) { t->release(); });
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->getSize(), 10);
  TestValue three(3), thirteen(13), again(3);
  table->add(&three);
  table->add(&thirteen);
  table->add(&again);  // duplicates allowed
  EXPECT_EQ(chain(*table, 3), (std::vector<int>{3, 13, 3}));
  EXPECT_EQ(table->getCount(), 3);
  TestValue probe(3);
  EXPECT_TRUE(table->remove(&probe));  // the first isEqual match in the bucket
  // The probe equals both 3s; the earlier one goes, which leaves 13, 3 in the chain. After that
  // contains goes by identity and countEqual by value.
  EXPECT_EQ(table->getBucket(3)->getHead()->element, &thirteen);
  EXPECT_TRUE(table->contains(&again));
  EXPECT_FALSE(table->contains(&probe));
  EXPECT_EQ(table->countEqual(&probe), 1);
  table->removeAll();
}

TEST(HashTable, RemovingAnInnerChainNodeKeepsIterationWhole) {
  CmHashTable table(4);
  TestValue a(1), b(5), c(9), d(2), e(7);
  for (CmObject* x : {&a, &b, &c, &d, &e}) table.add(x);
  // With four buckets 1, 5 and 9 share bucket 1, 2 sits in bucket 2 and 7 in bucket 3.
  EXPECT_EQ(valuesOf(table), (std::vector<int>{1, 5, 9, 2, 7}));
  EXPECT_TRUE(table.remove(&b));
  EXPECT_EQ(table.getBucket(1)->getChainCount(), 2);
  EXPECT_EQ(valuesOf(table), (std::vector<int>{1, 9, 2, 7}));
  // The index counts in iteration order, so 1 names the 9 and leaves 1, 2, 7.
  EXPECT_TRUE(table.removeAt(1));
  EXPECT_EQ(table.getCount(), 3);
  std::unique_ptr<CmIterator> it(table.newIterator());
  it->last();
  EXPECT_EQ(it->current(), &e);
  // previous returns the element under the cursor and then steps back, so the first call still
  // yields e.
  EXPECT_EQ(it->previous(), &e);
  EXPECT_EQ(it->previous(), &d);  // across to the previous non-empty bucket
  EXPECT_EQ(it->current(), &a);
  EXPECT_TRUE(table.removeAtIterator(*it));
  EXPECT_EQ(valuesOf(table), (std::vector<int>{2, 7}));
  EXPECT_FALSE(table.remove(&a));
}

TEST(HashTable, SetBucketCountZeroWorksAsOneBucketInIterationOrder) {
  CmHashTable table(4);
  table.setOwnership(CmContainer::kShared);
  TestValue a(3), b(1), c(2);
  for (CmObject* x : {&a, &b, &c}) table.add(x);
  // Buckets 1, 2 and 3 give the order 1, 2, 3, not the insertion order 3, 1, 2.
  std::vector<int> before = valuesOf(table);
  EXPECT_TRUE(table.setBucketCount(0));
  EXPECT_EQ(table.getSize(), 1);
  EXPECT_EQ(chain(table, 0), before);
  EXPECT_EQ(a.getRefCount(), 2);  // moving changes no reference
  EXPECT_TRUE(table.setBucketCount(3));
  // 3 mod 3 is 0, so a is alone in the first bucket.
  EXPECT_EQ(chain(table, 0), std::vector<int>{3});
  // The elements are declared after the table and destroyed before it, so the shared references
  // are dropped while they still exist.
  table.removeAll();
  EXPECT_EQ(a.getRefCount(), 1);
}

TEST(HashTable, ZeroBucketsWorkAsOneAndOutOfRangeHashesAreReduced) {
  CmHashTable zero(0);
  EXPECT_EQ(zero.getSize(), 1);
  FixedHash distant(1, 57), negative(2, -3);
  EXPECT_TRUE(zero.add(&distant));
  EXPECT_TRUE(zero.containsEqual(&distant));

  CmHashTable four(4);
  EXPECT_TRUE(four.add(&distant));
  EXPECT_TRUE(four.add(&negative));
  EXPECT_EQ(chain(four, 1), (std::vector<int>{1, 2}));  // 57 and -3, both 1 mod 4
  // In C++ -3 % 4 is -3, so a negative remainder has to be lifted by the bucket count: -3 + 4 = 1.
  EXPECT_EQ(four.bucketOf(&negative), 1);
  EXPECT_TRUE(four.remove(&negative));
  EXPECT_TRUE(four.contains(&distant));

  // The braces matter: with parentheses this would declare a function.
  CmHashTable empty{CmLinkedList()};  // from an empty container
  EXPECT_EQ(empty.getSize(), 1);
  EXPECT_TRUE(empty.add(&distant));
  empty.removeAll();
}

TEST(HashTable, CopyKeepsBucketCountAndOwningCopiesClone) {
  CmHashTable table(7);
  table.setOwnership(CmContainer::kOwning);
  table.add(new TestValue(4));
  table.add(new TestValue(11));
  CmHashTable copy(table);
  EXPECT_EQ(copy.getSize(), 7);
  EXPECT_EQ(copy.getOwnership(), CmContainer::kOwning);
  EXPECT_EQ(chain(copy, 4), (std::vector<int>{4, 11}));
  // 4 and 11 both leave 4 when divided by 7; the copy holds its own clones, so the first elements
  // differ in address.
  EXPECT_NE(copy.at(0), table.at(0));
}

}  // namespace hash_table_test
