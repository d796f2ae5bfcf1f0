/*
 * Checks splits, borrowing, merges, lookup among equal elements and ownership on trees small
 * enough to spell out node by node, then makes a short random run. Most shape tests build a tree
 * with fill, which hands it new elements to own, and read its nodes with keysOf. Tests that need
 * particular objects add their own elements without making the tree an owner, so those must not be
 * destroyed while the tree still uses them.
 */
#include <gtest/gtest.h>

#include <memory>

#include "BTreeProperty.h"
#include "ContainerFixtures.h"
#include "framework/base/BTree.h"
#include "framework/base/MetaClass.h"

namespace b_tree_test {

// A null node gives an empty list.
std::vector<int> keysOf(const CmBTree::Node* node) {
  std::vector<int> keys;
  for (int i = 0; node && i < node->keyCount; ++i) keys.push_back(valueOf(node->keys[i]));
  return keys;
}

// A tree of mode 1 over new TestValues.
void fill(CmBTree& tree, std::initializer_list<int> values) {
  tree.setOwnership(CmContainer::kOwning);
  for (int v : values) tree.add(new TestValue(v));
}

TEST(BTree, OrderThreeSplitsIntoTheDocumentedShape) {
  CmBTree tree(3);
  fill(tree, {1, 2, 3});
  // An order of 3 allows two keys per node. The third overfills the root, and the middle key 2
  // moves up.
  EXPECT_EQ(keysOf(tree.getRoot()), std::vector<int>{2});
  EXPECT_EQ(keysOf(tree.getRoot()->children[0]), std::vector<int>{1});
  EXPECT_EQ(keysOf(tree.getRoot()->children[1]), std::vector<int>{3});
  tree.add(new TestValue(4));
  // The right leaf becomes 3 4 5 and splits in turn: 4 joins 2 in the root, leaving the leaves 1,
  // 3 and 5.
  tree.add(new TestValue(5));
  EXPECT_EQ(keysOf(tree.getRoot()), (std::vector<int>{2, 4}));
  EXPECT_EQ(keysOf(tree.getRoot()->children[2]), std::vector<int>{5});
  EXPECT_EQ(tree.getHeight(), 2);
  EXPECT_TRUE(tree.checkInvariants());
}

TEST(BTree, SmallOrdersBecomeThreeAndOrderFourSplitsTwoPlusOne) {
  CmBTree two(2);
  EXPECT_EQ(two.getOrder(), 3);
  std::unique_ptr<CmBTree, void (*)(CmBTree*)> named(
      static_cast<CmBTree*>(CmClassRegistry::createObject("CmBTree")), [](CmBTree* t) { t->release(); });
  EXPECT_EQ(named->getOrder(), 3);

  CmBTree four(4);
  fill(four, {1, 2, 3});
  EXPECT_EQ(four.getHeight(), 1);
  // Three keys still fit at order 4. The fourth makes 1 2 3 4, where 3 moves up, so the left half
  // keeps two keys and the right one.
  four.add(new TestValue(4));
  EXPECT_EQ(keysOf(four.getRoot()), std::vector<int>{3});
  EXPECT_EQ(keysOf(four.getRoot()->children[0]), (std::vector<int>{1, 2}));
  EXPECT_EQ(keysOf(four.getRoot()->children[1]), std::vector<int>{4});
}

TEST(BTree, RemovalBorrowsRightThenLeftThenMerges) {
  // Right sibling with a spare key: borrow from it.
  CmBTree right(3);
  fill(right, {1, 2, 3, 4});  // root 2, leaves 1 | 3 4
  TestValue one(1);
  // The left leaf runs empty, so 2 comes down from the root into it and 3 goes up from the right
  // leaf.
  EXPECT_TRUE(right.remove(&one));
  EXPECT_EQ(keysOf(right.getRoot()), std::vector<int>{3});
  EXPECT_EQ(keysOf(right.getRoot()->children[0]), std::vector<int>{2});
  EXPECT_EQ(keysOf(right.getRoot()->children[1]), std::vector<int>{4});

  // Only the left sibling can spare one.
  CmBTree left(3);
  fill(left, {2, 3, 4, 1});  // root 3, leaves 1 2 | 4
  TestValue four(4);
  // The mirror case: 3 comes down into the right leaf and 2 goes up from the left one.
  EXPECT_TRUE(left.remove(&four));
  EXPECT_EQ(keysOf(left.getRoot()), std::vector<int>{2});
  EXPECT_EQ(keysOf(left.getRoot()->children[1]), std::vector<int>{3});

  // Nobody can spare: merge, and the emptied root goes.
  CmBTree merge(3);
  fill(merge, {1, 2, 3});
  // The leaf that held 1 joins its sibling, and the separating key 2 comes down between them.
  EXPECT_TRUE(merge.remove(&one));
  EXPECT_EQ(merge.getHeight(), 1);
  EXPECT_EQ(keysOf(merge.getRoot()), (std::vector<int>{2, 3}));
  for (CmBTree* t : {&right, &left, &merge}) EXPECT_TRUE(t->checkInvariants());
}

TEST(BTree, RemovingEverythingLeavesNoRoot) {
  CmBTree tree(4);
  // Taken before any element exists, so the count must return to it once the tree is empty.
  int liveBefore = TestValue::live;
  fill(tree, {5, 3, 8, 1, 4, 7, 9, 2, 6});
  for (int v = 1; v <= 9; ++v) {
    TestValue probe(v);
    ASSERT_TRUE(tree.remove(&probe));
    ASSERT_TRUE(tree.checkInvariants());
  }
  EXPECT_EQ(tree.getRoot(), nullptr);
  EXPECT_EQ(tree.getCount(), 0);
  EXPECT_EQ(TestValue::live, liveBefore);
  // Created only after the live count has been checked, since it would be counted too.
  TestValue probe(1);
  EXPECT_FALSE(tree.remove(&probe));
}

TEST(BTree, EqualElementsAreFoundByPathAndIdentity) {
  CmBTree tree(3);
  TestRank a(5), b(5), other(1);
  tree.add(&a);
  tree.add(&b);  // after a
  // The nodes are now a in the root, other to its left and b to its right.
  tree.add(&other);
  EXPECT_EQ(tree.at(1), &a);
  EXPECT_EQ(tree.at(2), &b);
  TestRank probe(5);
  EXPECT_EQ(tree.countEqual(&probe), 2);
  EXPECT_EQ(tree.findEqual(&probe), &a);  // root holds a
  // Identity removal finds b on the path a new 5 would take.
  std::unique_ptr<CmIterator> it(tree.newIterator());
  it->last();
  EXPECT_EQ(it->current(), &b);
  EXPECT_TRUE(tree.removeAtIterator(*it));
  EXPECT_TRUE(tree.remove(&probe));  // removes a, the first met: not the probe itself
  EXPECT_EQ(tree.getCount(), 1);
  EXPECT_FALSE(tree.removeAt(3));
  EXPECT_FALSE(tree.add(nullptr));
}

TEST(BTree, IdentityRemovalMissesAnEqualElementOffThePath) {
  CmBTree tree(3);
  std::vector<std::unique_ptr<TestRank>> ranks;
  for (int i = 0; i < 7; ++i) ranks.emplace_back(new TestRank(5));
  // Each new 5 goes to the right of its equals, so the seven elements end up as a tree of three
  // levels with the first one at the far left.
  for (auto& r : ranks) tree.add(r.get());
  // The first element sits in the leftmost leaf, off the rightward path of a new equal key.
  CmObject* first = tree.at(0);
  std::unique_ptr<CmIterator> it(tree.newIterator());
  EXPECT_EQ(it->current(), first);
  EXPECT_FALSE(tree.removeAtIterator(*it));
  EXPECT_EQ(tree.getCount(), 7);
  // The elements are declared after the tree and destroyed before it, so the tree has to forget
  // them first.
  tree.removeAll();
}

TEST(BTree, RemoveAllReleasesOnlyWhenOwning) {
  CmBTree owning(3), plain(3);
  int liveBefore = TestValue::live;
  fill(owning, {3, 1, 2});
  owning.removeAll();
  EXPECT_EQ(TestValue::live, liveBefore);
  TestValue a(1), b(2);
  plain.add(&a);
  plain.add(&b);
  plain.removeAll();
  // A tree that does not own its elements leaves their counts as they were.
  EXPECT_EQ(a.getRefCount(), 1);
  EXPECT_EQ(plain.getRoot(), nullptr);
}

TEST(BTree, RandomSequencesAgreeWithMultiset) {
  std::string failure;
  // A fixed seed and 60 rounds keep this run short and repeatable.
  EXPECT_TRUE(runBTreeProperty(1234u, 60, &failure)) << failure;
}

}  // namespace b_tree_test
