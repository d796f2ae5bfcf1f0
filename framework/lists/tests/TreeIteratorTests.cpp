// GTreeIterator: filters, depth, both directions.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framework/lists/tests/TreeFixtures.h"

namespace tree_iterator_tests {

using namespace tree_fixtures;
using Names = std::vector<std::string>;

// R(A(b C(d)) E(f) G(H)): lower-case entries carry data objects (leaves by the informer's
// word); G is no folder; R, A and E are expanded, C and G collapsed.
class TreeIteration : public TreeTest {
 protected:
  TreeIteration() : tree("R", nullptr, 0), informer(&tree) {
    GTreeEntry* root = tree.getRoot();
    a = tree.addNamedEntry(root, "A", -1);
    tree.addEntry(a, models("b"), nullptr, -1);
    GTreeEntry* c = tree.addNamedEntry(a, "C", -1);
    tree.addEntry(c, models("d"), nullptr, -1);
    GTreeEntry* e = tree.addNamedEntry(root, "E", -1);
    tree.addEntry(e, models("f"), nullptr, -1);
    GTreeEntry* g = tree.addNamedEntry(root, "G", -1);
    // Named entries start out as folders, so G loses the flag by hand. It keeps its child H, and
    // the 0x0A and 0x2A rows depend on that.
    g->setFlag(GTreeEntry::kFolder, false);
    tree.addNamedEntry(g, "H", -1);
    for (GTreeEntry* x : {root, a, e}) x->setFlag(GTreeEntry::kExpanded, true);
  }
  GTree tree;
  FakeInformer informer;
  GTreeEntry* a;
};

// Comparing rows shows what each bit does: 0x08 goes below the starting level, 0x10 stops at
// collapsed entries (no d, no H), 0x02 drops non-folders, 0x04 drops entries without a data
// object, and 0x20 makes a dropped entry take its whole subtree along.
TEST_F(TreeIteration, OptionTableForwardAndBackward) {
  struct Case {
    uint32_t options;
    bool hideA;
    Names forward;
  };
  const Case cases[] = {
      {0x08, false, {"R", "A", "b", "C", "d", "E", "f", "G", "H"}},
      {0x00, false, {"R"}},
      {0x0A, false, {"R", "A", "C", "E", "H"}},  // through the non-folder G to H
      {0x2A, false, {"R", "A", "C", "E"}},       // a refused G hides H
      {0x0C, false, {"b", "d", "f"}},
      {0x18, false, {"R", "A", "b", "C", "E", "f", "G"}},
      {0x28, true, {"R", "E", "f", "G", "H"}},
      {0x08, true, {"R", "A", "b", "C", "d", "E", "f", "G", "H"}},  // no informer question
      {0x1C, true, {"b", "f"}},
      {0x3C, false, {}},  // the root has no data object: with 0x20 it hides everything
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "options " << c.options << (c.hideA ? " hiding A" : ""));
    informer.hidden.clear();
    if (c.hideA) informer.hidden.insert(a);
    EXPECT_EQ(walk(tree, GTreeIterator(&tree, c.options), false), c.forward);
    // The backward walk must mirror the forward one exactly, so a row states one order only and
    // parents come after their children.
    Names backward(c.forward.rbegin(), c.forward.rend());
    EXPECT_EQ(walk(tree, GTreeIterator(&tree, c.options), true), backward);
  }
}

// The number is the level below the root and does not depend on direction. With 0x08 the collapsed
// C and G count as levels too, which puts d at 3 and H at 2.
TEST_F(TreeIteration, DepthCountsOnlyExpandedAncestors) {
  EXPECT_EQ(walk(tree, GTreeIterator(&tree, 0x18), false, true),
            (Names{"R:0", "A:1", "b:2", "C:2", "E:1", "f:2", "G:1"}));
  EXPECT_EQ(walk(tree, GTreeIterator(&tree, 0x18), true, true),
            (Names{"G:1", "f:2", "E:1", "C:2", "b:2", "A:1", "R:0"}));
  EXPECT_EQ(walk(tree, GTreeIterator(&tree, 0x08), false, true),
            (Names{"R:0", "A:1", "b:2", "C:2", "d:3", "E:1", "f:2", "G:1", "H:2"}));
}

// An iterator built on an entry leaves that entry out and counts depth from its children: b and C
// are at 0, d at 1. Without 0x08 it stays on that one level, and below the leaf b it ends at once.
TEST_F(TreeIteration, ChildrenOnlyWalks) {
  EXPECT_EQ(walk(tree, GTreeIterator(&tree, a, 0), false), (Names{"b", "C"}));
  EXPECT_EQ(walk(tree, GTreeIterator(&tree, a, 0), true), (Names{"C", "b"}));
  EXPECT_EQ(walk(tree, GTreeIterator(&tree, a, 1), false), (Names{"b", "C"}));
  EXPECT_EQ(walk(tree, GTreeIterator(&tree, a, 0x08), false, true), (Names{"b:0", "C:0", "d:1"}));
  EXPECT_EQ(walk(tree, GTreeIterator(&tree, a, 0x08), true), (Names{"d", "C", "b"}));
  EXPECT_EQ(walk(tree, GTreeIterator(&tree, a->firstChild(), 0x08), false), Names{});
}

TEST_F(TreeIteration, ARootOnlyTree) {
  GTree alone("only", nullptr, 0);
  EXPECT_EQ(walk(alone, GTreeIterator(&alone, 9), false), Names{"only"});
  EXPECT_EQ(walk(alone, GTreeIterator(&alone, 9), true), Names{"only"});
  EXPECT_EQ(walk(alone, GTreeIterator(&alone, 12), false), Names{});
  GTreeIterator it(&alone, 9);
  // next() returns the entry it leaves, not the one it reaches: the first call yields the root and
  // ends the walk, the second yields null. first() then starts the same iterator over.
  EXPECT_EQ(it.next(), alone.getRoot());
  EXPECT_TRUE(it.done());
  EXPECT_EQ(it.next(), nullptr);
  it.first();
  EXPECT_EQ(it.current(), alone.getRoot());
}

TEST_F(TreeIteration, BulkOperationsWalkChangedChildren) {
  // Expanding everything loads and walks what the informer supplies on the way.
  GTreeEntry* f = tree.findEntryByPath("R/E/f", '/');
  ASSERT_NE(f, nullptr);
  GModel* fModel = static_cast<GModel*>(f->getData());
  informer.folders.insert(fModel);
  // f was added before the informer listed its model as a folder, so the entry's own flag has to
  // be set before expanding can load it.
  f->setFlag(GTreeEntry::kFolder, true);
  informer.children[fModel] = {models("g1"), models("g2")};
  tree.expandAll(true);
  EXPECT_TRUE(f->isExpanded());
  EXPECT_EQ(childNames(tree, f), (Names{"g1", "g2"}));
  tree.expandAll(false);
  EXPECT_TRUE(tree.getRoot()->isExpanded());
  EXPECT_FALSE(a->isExpanded());
  // Collapsing spares the root, so 0x18 still sees R and its children A, E and G.
  EXPECT_EQ(tree.countEntries(0x18), 4);
}

}  // namespace tree_iterator_tests
