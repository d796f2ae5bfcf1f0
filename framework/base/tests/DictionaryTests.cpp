/*
 * Runs the same checks on the list, B-tree and hash dictionaries, then tests order, reverse
 * lookup, positional removal and the binary form on particular ones. Much of it is reference
 * accounting: an ownership mode decides whether the dictionary borrows the caller's objects (0),
 * takes over the caller's reference (1) or adds its own (2). Tests note TestValue::live before
 * they start and compare it at the end, so both a leak and a double release show up as a
 * difference. Pairs are stored as associations, which are counted objects themselves and can sit
 * in several containers at once.
 */
#include <gtest/gtest.h>

#include <memory>

#include "ContainerFixtures.h"
#include "framework/base/Dictionary.h"
#include "framework/base/MetaClass.h"

namespace dictionary_test {

template <class D>
class DictionaryTest : public ::testing::Test {};

using DictionaryTypes = ::testing::Types<CmDictionary, CmBTreeDictionary, CmHashDictionary>;
// Each TYPED_TEST below is built once per dictionary class, with TypeParam standing for that
// class.
TYPED_TEST_SUITE(DictionaryTest, DictionaryTypes);

// Keys are compared by value, so a second TestValue(1) counts as the same key. The refused pair
// lives on the stack, and its counts must still be 1: an owning dictionary that kept or released
// these objects would break them.
TYPED_TEST(DictionaryTest, AddPairRefusesADuplicateKeyAndLeavesTheCallersObjects) {
  TypeParam dictionary;
  dictionary.setOwnership(CmContainer::kOwning);
  auto* key = new TestValue(1);
  auto* value = new TestValue(10);
  ASSERT_TRUE(dictionary.addPair(key, value));
  TestValue sameKey(1), otherValue(20);
  EXPECT_FALSE(dictionary.addPair(&sameKey, &otherValue));
  EXPECT_EQ(sameKey.getRefCount(), 1);
  EXPECT_EQ(otherValue.getRefCount(), 1);
  EXPECT_EQ(dictionary.getCount(), 1);
  EXPECT_EQ(dictionary.get(&sameKey), value);
  EXPECT_EQ(dictionary.findKey(&sameKey), key);  // the stored key, not the probe
  EXPECT_EQ(dictionary.findEqual(&sameKey), key);
  EXPECT_TRUE(dictionary.containsEqual(&sameKey));
  EXPECT_EQ(dictionary.countEqual(&sameKey), 1);
  EXPECT_EQ(dictionary.get(nullptr), nullptr);
  TestValue notAnAssociation(3);
  // An object that isn't an association has no key to file it under, so add refuses it.
  EXPECT_FALSE(dictionary.add(&notAnAssociation));
}

// With the test's extra reference the key and value stand at 2 before addPair. Mode 1 takes over
// one of the two and drops it on removal, leaving 1. Mode 2 adds a third and drops it, leaving 2,
// and mode 0 leaves 2 as well.
TYPED_TEST(DictionaryTest, RemoveKeyReleasesPerMode) {
  for (int mode : {0, 1, 2}) {
    SCOPED_TRACE(mode);
    int liveBefore = TestValue::live;
    auto* key = new TestValue(1);
    auto* value = new TestValue(10);
    {
      TypeParam dictionary;
      dictionary.setOwnership(mode);
      key->addRef();  // the test's own, so the objects can be observed
      value->addRef();
      ASSERT_TRUE(dictionary.addPair(key, value));
      CmAssociation* association = dictionary.findAssociation(key);
      ASSERT_NE(association, nullptr);
      // Keeps the association alive past removeKey, so its count can still be read.
      association->addRef();
      EXPECT_EQ(association->getRefCount(), 2);  // the dictionary's and ours
      TestValue probe(1);
      EXPECT_TRUE(dictionary.removeKey(&probe));
      EXPECT_FALSE(dictionary.removeKey(&probe));
      EXPECT_EQ(association->getRefCount(), 1);  // the association left in every mode
      // Given up before the key and value are counted, so that nothing the association may hold is
      // included in their numbers.
      association->release();
      // Mode 1 owned the caller's key and value; mode 2 its own (now dropped); mode 0 none.
      EXPECT_EQ(key->getRefCount(), mode == 1 ? 1 : 2);
      EXPECT_EQ(value->getRefCount(), mode == 1 ? 1 : 2);
    }
    key->release();
    value->release();
    // Mode 1 has already used up the reference from new. In the other modes it still belongs to
    // the test.
    if (mode != 1) {
      key->release();
      value->release();
    }
    EXPECT_EQ(TestValue::live, liveBefore);
  }
}

TYPED_TEST(DictionaryTest, RemoveAllKeepsTheModeAndDestructionReleasesAll) {
  for (int mode : {0, 1, 2}) {
    SCOPED_TRACE(mode);
    // Declared outside the block so that they outlive the dictionary, and created before
    // liveBefore is taken so that they don't affect the comparison.
    TestValue k0(0), v0(0);
    int liveBefore = TestValue::live;
    {
      TypeParam dictionary;
      dictionary.setOwnership(mode);
      // An owning dictionary releases what it is given, so it gets heap objects. The other modes
      // can use the stack objects, whose counts must return to 1.
      if (mode == 1) {
        dictionary.addPair(new TestValue(1), new TestValue(11));
        dictionary.addPair(new TestValue(2), new TestValue(12));
      } else {
        dictionary.addPair(&k0, &v0);
      }
      dictionary.removeAll();
      EXPECT_EQ(dictionary.getOwnership(), mode);
      EXPECT_EQ(dictionary.getCount(), 0);
      EXPECT_EQ(k0.getRefCount(), 1);
      // Filled again after removeAll, so the destructor has something to release under the mode
      // that was kept.
      if (mode == 1) dictionary.addPair(new TestValue(3), new TestValue(13));
      else dictionary.addPair(&k0, &v0);
    }
    EXPECT_EQ(k0.getRefCount(), 1);
    EXPECT_EQ(v0.getRefCount(), 1);
    EXPECT_EQ(TestValue::live, liveBefore);
  }
}

TYPED_TEST(DictionaryTest, SetValueReplacesAndAssociationsAreNotKeys) {
  TypeParam dictionary;
  dictionary.setOwnership(CmContainer::kOwning);
  TestValue probe(1), absent(5);
  int liveBefore = TestValue::live;
  dictionary.addPair(new TestValue(1), new TestValue(10));
  EXPECT_TRUE(dictionary.setValue(&probe, new TestValue(99)));
  // The key and one value: 99 came in and 10 went out, so the number is the same as before
  // setValue.
  EXPECT_EQ(TestValue::live, liveBefore + 2);  // the old value was released
  EXPECT_EQ(valueOf(dictionary.get(&probe)), 99);
  auto* spare = new TestValue(7);
  EXPECT_FALSE(dictionary.setValue(&absent, spare));
  // A failed setValue doesn't take the object over, even in owning mode, so the caller must
  // release it.
  spare->release();
  // Its key equals the stored one, so a remove that looked inside associations would wrongly
  // succeed.
  CmAssociation association(CmRef<CmObject>::retain(&probe));
  EXPECT_FALSE(dictionary.remove(&association));  // a key is expected
  EXPECT_EQ(dictionary.getCount(), 1);
  EXPECT_TRUE(dictionary.remove(&probe));
  EXPECT_EQ(TestValue::live, liveBefore);
}

// Source, copy and assigned copy are destroyed together at the end of the block. Had they shared a
// reference that each one releases, the live count would fall below its starting value.
TYPED_TEST(DictionaryTest, CopiesDoNotShareWhatEitherReleases) {
  for (int mode : {0, 1, 2}) {
    SCOPED_TRACE(mode);
    TestValue k(1), v(2);
    int liveBefore = TestValue::live;
    {
      TypeParam source;
      source.setOwnership(mode);
      if (mode == 1)
        source.addPair(new TestValue(1), new TestValue(2));
      else
        source.addPair(&k, &v);
      TypeParam copy(source);
      EXPECT_EQ(copy.getOwnership(), mode);
      EXPECT_EQ(copy.getCount(), 1);
      // In modes 0 and 1 the copy must have an association of its own. For mode 2 the test leaves
      // open whether it is shared.
      if (mode != 2) {
        EXPECT_NE(copy.findAssociation(&k), source.findAssociation(&k));
      }
      EXPECT_EQ(valueOf(copy.get(&k)), 2);
      TypeParam assigned;
      assigned = copy;
      EXPECT_EQ(assigned.getCount(), 1);
    }
    EXPECT_EQ(k.getRefCount(), 1);
    EXPECT_EQ(TestValue::live, liveBefore);
  }
}

// Puts one association into two dictionaries and a list, then takes it out of them one after
// another. Its key and value must survive until the last holder lets go, and then be released
// exactly once.
TYPED_TEST(DictionaryTest, AnAssociationHoldsItsKeyAndValueWhereverItIsHeld) {
  for (int mode : {0, 1, 2}) {
    SCOPED_TRACE(mode);
    const int liveBefore = TestValue::live;
    auto* pair = new CmAssociation(CmRef<CmObject>::adopt(new TestValue(1)),
                                   CmRef<CmObject>::adopt(new TestValue(10)));
    {
      TypeParam first, second;
      CmLinkedList list;  // outside any dictionary
      // The element type is spelled out because the three pointers have different types and none
      // could be deduced.
      for (CmContainer* c : std::initializer_list<CmContainer*>{&first, &second, &list}) {
        c->setOwnership(mode);
        if (mode != CmContainer::kShared) pair->addRef();  // the one the container takes over
        ASSERT_TRUE(c->add(pair));
      }
      // A second association of the same key is refused; released, it takes its own objects.
      auto* repeated = new CmAssociation(CmRef<CmObject>::adopt(new TestValue(1)),
                                         CmRef<CmObject>::adopt(new TestValue(20)));
      EXPECT_FALSE(first.add(repeated));
      repeated->release();
      // The two remaining objects are the key and value of pair. Those of the refused association
      // went with it.
      EXPECT_EQ(TestValue::live, liveBefore + 2);
      pair->release();  // ours
      TestValue probe(1);
      EXPECT_TRUE(first.removeKey(&probe));
      EXPECT_EQ(valueOf(second.get(&probe)), 10) << "the other dictionary still holds it";
      second.removeAll();
      // A list without ownership wouldn't release its element when destroyed. Switching to shared
      // makes it give up the reference handed over above, so the live count can return to its
      // start.
      if (mode == CmContainer::kNone) list.setOwnership(CmContainer::kShared);  // as restored
      EXPECT_EQ(valueOf(static_cast<CmAssociation*>(list.at(0))->getValue()), 10);
    }
    EXPECT_EQ(TestValue::live, liveBefore) << "released once, with the association";
  }
}

// The keys go in as 5, 1, 9. The list gives them back in that order and the tree sorts them to 1,
// 5, 9.
TEST(Dictionary, OrderFollowsTheUnderlyingContainer) {
  TestValue middle(5), smallest(1), largest(9), v(0);  // outlive the associations holding them
  CmDictionary list;
  CmBTreeDictionary tree;
  for (CmObject* k : {&middle, &smallest, &largest}) {
    list.addPair(k, &v);
    tree.addPair(k, &v);
  }
  auto keys = [](const CmContainer& d) {
    std::vector<int> out;
    // The caller owns a new iterator, hence the unique_ptr.
    std::unique_ptr<CmIterator> it(d.newIterator());
    while (!it->isDone()) out.push_back(valueOf(static_cast<CmAssociation*>(it->next())->getKey()));
    return out;
  };
  EXPECT_EQ(keys(list), (std::vector<int>{5, 1, 9}));
  EXPECT_EQ(keys(tree), (std::vector<int>{1, 5, 9}));
}

// Two values equal 7, and the answer is the key added first, b, although a is the smaller key.
// Looking for b itself finds nothing, because it occurs as a key and not as a value.
TEST(Dictionary, GetKeyOfAnswersTheFirstMatchInInsertionOrder) {
  TestValue a(1), b(2), c(3), same(7), alsoSame(7);
  CmDictionary dictionary;
  dictionary.addPair(&b, &same);
  dictionary.addPair(&a, &alsoSame);
  dictionary.addPair(&c, &a);
  TestValue seven(7);
  EXPECT_EQ(dictionary.getKeyOf(&seven), &b);
  EXPECT_EQ(dictionary.getKeyOf(&b), nullptr);
}

TEST(Dictionary, PositionalRemovalDiscardsLikeRemoveKey) {
  CmHashDictionary dictionary(3);
  dictionary.setOwnership(CmContainer::kOwning);
  int liveBefore = TestValue::live;
  dictionary.addPair(new TestValue(1), new TestValue(2));
  dictionary.addPair(new TestValue(4), new TestValue(5));
  EXPECT_TRUE(dictionary.removeAt(0));
  // Created after removeAt, so it starts on the one pair left. Which pair went first doesn't
  // matter, since both must be gone in the end.
  std::unique_ptr<CmIterator> it(dictionary.newIterator());
  EXPECT_TRUE(dictionary.removeAtIterator(*it));
  EXPECT_EQ(TestValue::live, liveBefore);
}

// The dictionary is written in mode 0, holding bare pointers to objects that die with the first
// block. What is read back has no other owner, so the new dictionary must come back in shared mode
// and keep the objects itself.
TYPED_TEST(DictionaryTest, ReadWithoutOwnershipHoldsKeysAndValuesOnceTheArchiveHasEnded) {
  TestValue one(1), two(2);  // probes
  const int liveBefore = TestValue::live;
  MemoryIO io;
  {
    TestValue keys[2] = {TestValue(1), TestValue(2)};
    TestValue values[2] = {TestValue(10), TestValue(20)};
    TypeParam dictionary;  // mode 0: bare pointers
    for (int i = 0; i < 2; ++i) dictionary.addPair(&keys[i], &values[i]);
    RecordArchive out(io, true);
    ASSERT_TRUE(dictionary.writeBinary(out));
  }
  io.seek(0, FBinaryIO::seekFromStart);
  TypeParam back;
  {
    // The archive ends with this block, before anything is counted, so references it held can't
    // hide a missing one in the dictionary.
    RememberingArchive in(io, false);
    ASSERT_TRUE(back.readBinary(in));
  }
  EXPECT_EQ(back.getOwnership(), CmContainer::kShared);
  // Two keys and two values, held by the dictionary alone. Removing one pair takes the surplus
  // from 4 to 2, and removeAll takes it to 0.
  EXPECT_EQ(TestValue::live, liveBefore + 4);
  EXPECT_EQ(valueOf(back.get(&one)), 10);
  EXPECT_EQ(valueOf(back.get(&two)), 20);
  EXPECT_TRUE(back.removeKey(&one));
  EXPECT_EQ(TestValue::live, liveBefore + 2);
  back.removeAll();
  EXPECT_EQ(TestValue::live, liveBefore);
}

TEST(Dictionary, BinaryFormRoundTripsKeysAndValues) {
  CmBTreeDictionary dictionary;
  dictionary.setOwnership(CmContainer::kOwning);
  dictionary.addPair(new TestValue(2), new TestValue(20));
  dictionary.addPair(new TestValue(1), new TestValue(10));
  MemoryIO io;
  RecordArchive out(io, true);
  ASSERT_TRUE(dictionary.writeBinary(out));
  io.seek(0, FBinaryIO::seekFromStart);
  RecordArchive in(io, false);
  CmBTreeDictionary back;
  ASSERT_TRUE(back.readBinary(in));
  EXPECT_EQ(back.getOwnership(), CmContainer::kOwning);
  TestValue one(1);
  EXPECT_EQ(valueOf(back.get(&one)), 10);
  int liveBefore = TestValue::live;
  back.removeAll();
  // Counted with both dictionaries full: back releases its two keys and two values, while the
  // original keeps its own four.
  EXPECT_EQ(TestValue::live, liveBefore - 4);
}

}  // namespace dictionary_test
