// GTreeSelection: duplicates, containment, the iterator and deferred notices.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "framework/lists/tests/TreeFixtures.h"

namespace selection_tests {

using namespace tree_fixtures;

// Checks a tree selection against a small fixed tree: a root with one entry that carries a model
// and one that carries only a name. Each test changes the selection it got from the viewer and
// reads it back through counts, lookups, iterators or the viewer's notice counter. Change notices
// wait in the shared dependency queue, so a test has to flush that queue before a queued notice
// shows in the counter.
class Selections : public TreeTest {
 protected:
  Selections() : tree("root", nullptr, 0), informer(&tree), viewer(new FakeViewer(&informer)) {
    m = models("m");
    data = tree.addEntry(tree.getRoot(), m, nullptr, -1);
    named = tree.addNamedEntry(tree.getRoot(), "n", -1);
    selection = viewer->getSelection();
  }
  // The viewer goes in the destructor body, while the informer and tree it was built on still
  // exist.
  ~Selections() override { viewer->release(); }
  // The counter isn't reset, so the numbers expected from this are running totals.
  int deliveredNotices() {
    FDependencies::instance()->flushDeferred(nullptr);
    return viewer->selectionNotices;
  }
  // Members are initialised in this order: the informer takes the tree's address and the viewer
  // the informer's.
  GTree tree;
  FakeInformer informer;
  FakeViewer* viewer;
  GModel* m;
  GTreeEntry* data;
  GTreeEntry* named;
  GTreeSelection* selection;
};

TEST_F(Selections, AddingTwiceKeepsOneWithNoticesOnAndBothWithNoticesOff) {
  EXPECT_TRUE(selection->add(data));
  EXPECT_FALSE(selection->add(data));
  EXPECT_FALSE(selection->add(nullptr));
  EXPECT_FALSE(selection->add(m));  // entries only
  EXPECT_EQ(selection->getCount(), 1);
  selection->setNotifying(false);
  // The duplicate check is skipped while notices are off, so the same entry now stands twice; the
  // remove below takes out one of the two.
  EXPECT_TRUE(selection->add(data));
  EXPECT_EQ(selection->getCount(), 2);
  EXPECT_EQ(selection->getEntries().getCount(), 2);
  EXPECT_TRUE(selection->remove(data));
  EXPECT_EQ(selection->getCount(), 1);
  EXPECT_FALSE(selection->remove(named));
}

TEST_F(Selections, ContainsFindsAnEntryByItselfAndByItsDataObject) {
  selection->add(data);
  EXPECT_TRUE(selection->contains(data));
  EXPECT_TRUE(selection->contains(m));
  EXPECT_FALSE(selection->contains(named));
  EXPECT_FALSE(selection->contains(nullptr));
}

TEST_F(Selections, TheIteratorYieldsDataObjectsOrWhatTheInformerMakesOfThem) {
  selection->add(named);
  selection->add(data);
  auto items = [this] {
    std::vector<CmObject*> out;
    std::unique_ptr<CmIterator> it(selection->newIterator());
    while (!it->isDone()) out.push_back(it->next());
    return out;
  };
  // The named entry has no data object, so it comes out as itself.
  EXPECT_EQ(items(), (std::vector<CmObject*>{named, m}));
  GModel* stand = models("stand-in");
  informer.selectionMap[m] = stand;
  EXPECT_EQ(items(), (std::vector<CmObject*>{named, stand}));
  std::unique_ptr<CmIterator> entries(selection->newEntryIterator());
  EXPECT_EQ(entries->next(), named);
  EXPECT_EQ(entries->next(), data);

  // Removing through the selection's own iterator.
  std::unique_ptr<CmIterator> it(selection->newIterator());
  it->next();
  // Removal hits the item the iterator stands on, not the one last returned: after one step past
  // named, data goes.
  EXPECT_TRUE(selection->removeAtIterator(*it));
  EXPECT_EQ(selection->getCount(), 1);
  EXPECT_EQ(selection->at(0), named);

  // A copy holds the same entries and no viewer notices.
  auto* copy = static_cast<GTreeSelection*>(selection->clone());
  EXPECT_EQ(copy->getCount(), 1);
  EXPECT_EQ(copy->getViewer(), viewer);
  EXPECT_EQ(copy->isTreeSelection(), 1);
  EXPECT_EQ(copy->getKind(), 0);
  copy->release();
}

TEST_F(Selections, NoticesAreDeferredAndReachTheViewerOnce) {
  selection->removeAll();  // empty: no notice
  EXPECT_EQ(deliveredNotices(), 0);
  selection->add(data);
  selection->add(named);
  EXPECT_EQ(viewer->selectionNotices, 0);
  EXPECT_EQ(deliveredNotices(), 1);
  selection->removeAll();
  selection->removeAll();
  EXPECT_EQ(deliveredNotices(), 2);

  // Bulk changes with notices off announce one change when they come back on.
  selection->setNotifying(false);
  selection->add(data);
  selection->add(named);
  EXPECT_EQ(deliveredNotices(), 2);
  selection->setNotifying(true);
  // Read without a flush: switching notices back on delivers the pending change at once. The
  // second switch has nothing left to announce.
  EXPECT_EQ(viewer->selectionNotices, 3);
  selection->setNotifying(true);
  EXPECT_EQ(deliveredNotices(), 3);
}

}  // namespace selection_tests
