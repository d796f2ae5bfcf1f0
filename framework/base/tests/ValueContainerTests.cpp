/*
 * Covers the pointer key, the value list, the growing record array and the global callback list.
 * The first test uses pointer keys in a dictionary that owns its pairs; the next two follow small
 * containers through adding, searching and removing, where a failed find yields the container's
 * spare slot instead of null.
 */
#include <gtest/gtest.h>

#include <memory>

#include "ContainerFixtures.h"
#include "framework/base/Dictionary.h"
#include "framework/base/ValueContainers.h"

namespace value_container_test {

TEST(FPointer, ComparesByPointerButEqualsByIdentity) {
  int x[2] = {};
  FPointer a(&x[0]), b(&x[0]), c(&x[1]);
  EXPECT_EQ(a.compare(&b), 0);
  EXPECT_FALSE(a.isEqual(&b));
  EXPECT_EQ(a.compare(&c), -1);
  EXPECT_EQ(c.compare(&a), 1);

  // The archive's object table: pointer keys in a B-tree dictionary, index values.
  CmBTreeDictionary table(3);
  table.setOwnership(CmContainer::kOwning);
  for (int i = 0; i < 2; ++i) table.addPair(new FPointer(&x[i]), new FIndex(i + 1));
  FPointer probe(&x[1]);
  auto* index = dynamic_cast<FIndex*>(table.get(&probe));
  ASSERT_NE(index, nullptr);
  EXPECT_EQ(index->getIndex(), 2);
  FPointer duplicate(&x[1]);
  FIndex nine(9);
  // The refusal matters for memory too: both objects live on the stack, and a table that owns its
  // contents must not take them.
  EXPECT_FALSE(table.addPair(&duplicate, &nine));  // the same pointer value is the same key
}

TEST(ValueList, FindAnswersTheSpareValueWhenAbsent) {
  ValueList list;
  list.add(5);
  list.add(7);
  list.add(9);
  intptr_t seven = 7, absent = 4;
  EXPECT_EQ(*list.find(seven), 7);
  EXPECT_EQ(list.find(absent), list.spare());
  // The list shrinks from 5, 7, 9 to 5, 9, so index 2 is now out of range and index 1 holds the 9.
  EXPECT_TRUE(list.removeAt(1));
  EXPECT_FALSE(list.removeAt(2));
  EXPECT_EQ(list.getTail()->value, 9);
  EXPECT_TRUE(list.removeAt(1));
  EXPECT_EQ(list.getTail(), list.getHead());
  std::unique_ptr<FValueIterator<intptr_t>> it(list.newIterator());
  EXPECT_EQ(*it->next(), 5);
  EXPECT_TRUE(it->isDone());
  std::unique_ptr<FValueContainer<intptr_t>> fresh(list.makeEmpty());
  EXPECT_TRUE(fresh->isEmpty());
}

TEST(RecordArray, GrowsFromEmptyAndMatchesOnTheValueWordAlone) {
  RecordArray records(0, 10);
  EXPECT_EQ(records.getSize(), 0);
  EXPECT_TRUE(records.append({1, 0x100}));
  EXPECT_EQ(records.getSize(), 10);
  records.append({2, 0x200});
  records.append({3, 0x100});
  FRecord key{99, 0x100};
  EXPECT_EQ(records.indexOf(key), 0);
  EXPECT_EQ(records.countEqual(key), 2);
  EXPECT_TRUE(records.remove(key));
  // Removing took only the first match, tag 1, so the search now reaches tag 3.
  EXPECT_EQ(records.find(key)->tag, 3u);
  EXPECT_EQ(records.find({0, 0x999}), records.spare());
  std::unique_ptr<FValueIterator<FRecord>> it(records.newIterator());
  it->last();
  EXPECT_EQ(it->current()->value, uintptr_t(0x100));
  EXPECT_TRUE(records.removeAtIterator(*it));
  EXPECT_EQ(records.getCount(), 1);

  // With a growth step of 0 the array stays at one slot, and a second append fails until
  // setCapacity makes room.
  RecordArray fixed(1, 0);
  EXPECT_TRUE(fixed.append({0, 1}));
  EXPECT_FALSE(fixed.append({0, 2}));
  EXPECT_TRUE(fixed.setCapacity(2));
  EXPECT_TRUE(fixed.append({0, 2}));
}

int gCalls[3];
int gCallCount = 0;
void first() { gCalls[gCallCount++] = 1; }
void second() { gCalls[gCallCount++] = 2; }

TEST(GlobalCallbacks, RunInRegistrationOrder) {
  addGlobalCallback(&first);
  addGlobalCallback(&second);
  runGlobalCallbacks();
  ASSERT_EQ(gCallCount, 2);
  EXPECT_EQ(gCalls[0], 1);
  EXPECT_EQ(gCalls[1], 2);
}

}  // namespace value_container_test
