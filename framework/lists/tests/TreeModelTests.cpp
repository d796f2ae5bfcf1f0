// GTree and GTreeEntry: sorting, loading through an informer, paths and vetoes.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "framework/base/Text.h"
#include "framework/lists/tests/TreeFixtures.h"

namespace tree_model_tests {

using namespace tree_fixtures;
using Names = std::vector<std::string>;

// Adds nothing to TreeTest, whose model pool keeps one reference to each data object, which the
// reference counts below include. Trees are built inside each test, either by name with grow() or
// around an informer with LoadFixture, so no test depends on another's state.
class TreeModel : public TreeTest {};

// The two counts sit on either side of the switch between sorting methods. Up to 40 children equal
// names must keep their order; at 41 only the order of the names is checked, because quicksort
// gives no promise about equals.
TEST_F(TreeModel, SortsFortyChildrenByInsertionKeepingEqualsInOrderAndMoreByQuicksort) {
  for (int count : {40, 41}) {
    SCOPED_TRACE(count);
    GTree tree("root", nullptr, 0);
    GTreeEntry* root = tree.getRoot();
    // Two names only, so insertion order among equals is visible through the IDs.
    for (int i = 0; i < count; ++i) tree.addNamedEntry(root, (i * 7) % 3 ? "b" : "a", -1);
    root->setSorted(true);
    root->sortChildren(&tree);
    ASSERT_EQ(root->childCount(), count);
    // Name and ID together make the order of equals checkable. Every third child, starting with
    // the first, is an "a", so the 40 children hold 14 of them with the IDs 1, 4, 7 and so on, and
    // pairs in ascending order mean that no two equals changed places.
    std::vector<std::pair<std::string, int>> order;
    for (GTreeEntry* c = root->firstChild(); c; c = c->nextSibling())
      order.push_back({tree.getEntryName(c), c->getId()});
    auto byName = [](const auto& x, const auto& y) { return x.first < y.first; };
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end(), byName));
    if (count == 40) {  // stable: equal names keep their arrival order
      EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
    }
  }
}

// Without an informer, leaves come before folders whatever their names, which puts "z-leaf" ahead
// of "a-folder". Among leaves the result agrees with name order, as "y-fixed" before "z-leaf"
// shows.
TEST_F(TreeModel, BuiltInOrderWithoutInformer) {
  GTree tree("root", nullptr, GTree::kSortNewEntries);
  GTreeEntry* root = tree.getRoot();
  GTreeEntry* folder = tree.addNamedEntry(root, "a-folder", -1);  // new entries are folders
  GTreeEntry* leaf = new GTreeEntry(&tree, "z-leaf", root, nullptr);
  // The flag has to be cleared before insertEntry, because the place in the sorted parent is
  // chosen at that moment.
  leaf->setFlag(GTreeEntry::kFolder, false);
  ASSERT_TRUE(tree.insertEntry(root, leaf, -1));
  EXPECT_EQ(childNames(tree, root), (Names{"z-leaf", "a-folder"}));

  GTreeEntry* fixed = new GTreeEntry(&tree, "y-fixed", root, nullptr);
  fixed->setFlag(GTreeEntry::kFolder, false);
  fixed->setFlag(GTreeEntry::kMovable, false);
  ASSERT_TRUE(tree.insertEntry(root, fixed, -1));
  EXPECT_EQ(childNames(tree, root), (Names{"y-fixed", "z-leaf", "a-folder"}));

  // A data entry without a name of its own is appended even in a sorted parent.
  GTreeEntry* data = tree.addEntry(root, models("0-model"), nullptr, -1);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(root->lastChild(), data);
  // The whole order is now y-fixed, z-leaf, a-folder, data. Had the model's name "0-model"
  // counted, the entry would have had to sort by it instead of landing at the end.
  EXPECT_EQ(folder->nextSibling(), data);
}

TEST_F(TreeModel, ReverseOrderAndDescendingSortKey) {
  GTree tree("root", nullptr, GTree::kSortNewEntries);
  // grow() returns the parent it filled, so root is the tree's root and not one of the new
  // children.
  GTreeEntry* root = grow(tree, tree.getRoot(), "c a b");
  EXPECT_EQ(childNames(tree, root), (Names{"a", "b", "c"}));
  root->reverseOrder();
  EXPECT_EQ(childNames(tree, root), (Names{"c", "b", "a"}));
  // Key 0 has no direction to turn round, so reversing changes only the list. Further down, with
  // key 1, the same call also flips the key to -1.
  EXPECT_EQ(root->getSortKey(), 0);

  root->setSortKey(-1);  // descending by column 0
  EXPECT_EQ(root->getSortColumn(), 0);
  // The list already runs c, b, a when the key becomes -1, so each new entry finds its descending
  // place on insertion: "d" at the front, "0" at the end.
  tree.addNamedEntry(root, "d", -1);
  tree.addNamedEntry(root, "0", -1);
  EXPECT_EQ(childNames(tree, root), (Names{"d", "c", "b", "a", "0"}));
  root->setSortKey(1);
  root->sortChildren(&tree);
  EXPECT_EQ(childNames(tree, root), (Names{"0", "a", "b", "c", "d"}));
  root->reverseOrder();
  EXPECT_EQ(root->getSortKey(), -1);
  EXPECT_EQ(childNames(tree, root), (Names{"d", "c", "b", "a", "0"}));
}

// An index equal to the child count appends: "c" goes in at 2 behind a and b. With three children,
// index 4 is past the end, so the add returns null and the list stays as it was.
TEST_F(TreeModel, InsertChildAtCountAppendsAndBeyondFails) {
  GTree tree("root", nullptr, 0);
  GTreeEntry* root = grow(tree, tree.getRoot(), "a b");
  EXPECT_NE(tree.addNamedEntry(root, "c", 2), nullptr);
  EXPECT_EQ(tree.addNamedEntry(root, "x", 4), nullptr);
  EXPECT_NE(tree.addNamedEntry(root, "first", 0), nullptr);
  EXPECT_EQ(childNames(tree, root), (Names{"first", "a", "b", "c"}));
  // The root has ID 0, then a, b and c take 1 to 3, the refused "x" takes 4 and "first" takes 5.
  // Gaps in the IDs are therefore normal, and the last ID is no count of entries.
  EXPECT_EQ(tree.getLastId(), 5);  // the failed add used an ID too
}

// A tree whose root holds a data object that the informer can supply children for. They are listed
// as c, a, b, out of order on purpose, so that a test can tell a sorted load from one that keeps
// the informer's order. Nothing is loaded until a test asks for it.
struct LoadFixture {
  explicit LoadFixture(Models& models, uint32_t options)
      : tree(nullptr, nullptr, options), informer(&tree) {
    root = tree.setRootObject(models("root"));
    // Setting the root object counts as a change, so the mark is cleared here; otherwise a test
    // could not see whether loading alone sets it.
    tree.setModified(false);
    informer.folders.insert(root->getData());
    informer.children[root->getData()] = {models("c"), models("a"), models("b")};
  }
  // Stays above informer, whose constructor takes this tree's address; on destruction the order
  // turns round and the informer goes first.
  GTree tree;
  FakeInformer informer;
  GTreeEntry* root;
};

// Bit 1 of the out flags flips the tree's default for whether the entry is marked sorted, and bit
// 2 leaves the children as delivered without touching that mark. With options 0 and flags 3 the
// default "unsorted" flips to sorted, yet the order stays c, a, b.
TEST_F(TreeModel, OutFlagsInvertTheDefaultSortOrKeepTheInformersOrder) {
  struct Case {
    uint32_t options;
    int outFlags;
    Names order;
    bool sortedAfter;
  };
  const Case cases[] = {
      {0, 0, {"c", "a", "b"}, false},
      {0, 1, {"a", "b", "c"}, true},
      {GTree::kSortNewEntries, 0, {"a", "b", "c"}, true},
      {GTree::kSortNewEntries, 1, {"c", "a", "b"}, false},
      {GTree::kSortNewEntries, 2, {"c", "a", "b"}, true},
      {0, 3, {"c", "a", "b"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.options << "/" << c.outFlags);
    LoadFixture f(models, c.options);
    f.informer.outFlags = c.outFlags;
    ASSERT_TRUE(f.tree.loadChildren(f.root));
    EXPECT_TRUE(f.root->isLoaded());
    EXPECT_EQ(childNames(f.tree, f.root), c.order);
    EXPECT_EQ(f.root->isSorted(), c.sortedAfter);
    EXPECT_FALSE(f.root->firstChild()->isFolder());  // the informer said: no folder
    // Loading only fetches what the informer already has, so it must not mark the tree as changed.
    EXPECT_FALSE(f.tree.isModified());
  }
}

TEST_F(TreeModel, ALoadedEntryWithoutChildrenAnswersWithoutAsking) {
  LoadFixture f(models, 0);
  f.informer.children[f.root->getData()].clear();
  ASSERT_TRUE(f.tree.loadChildren(f.root));
  // An empty answer is still an answer: the entry counts as loaded, and the second call returns
  // true from that state without a new question.
  EXPECT_EQ(f.informer.childQuestions, 1);
  EXPECT_TRUE(f.tree.loadChildren(f.root));
  EXPECT_EQ(f.informer.childQuestions, 1);
  EXPECT_FALSE(f.root->hasChildren());
  // Not a folder, or no data object: nothing to load.
  GTreeEntry* named = f.tree.addNamedEntry(f.root, "named", -1);
  EXPECT_FALSE(f.tree.loadChildren(named));
}

// A known count settles the question without loading, even where it disagrees with the informer's
// list: count 0 gives false although three children are waiting. Each row needs a fresh fixture,
// because a load would change the next answer.
TEST_F(TreeModel, HasChildrenAnswersThroughTheInformersCount) {
  struct Case {
    int count;  // -1: not known, so the children are loaded
    bool answer;
    int questions;
  };
  for (const Case& c : {Case{3, true, 0}, Case{0, false, 0}, Case{-1, true, 1}}) {
    SCOPED_TRACE(c.count);
    LoadFixture f(models, 0);
    if (c.count >= 0) f.informer.counts[f.root->getData()] = c.count;
    EXPECT_EQ(f.tree.hasChildren(f.root, false), c.answer);
    EXPECT_EQ(f.informer.childQuestions, c.questions);
  }
  LoadFixture f(models, 0);
  EXPECT_FALSE(f.tree.hasChildren(f.root, true));  // loaded, but no folder among them
}

TEST_F(TreeModel, ReloadKeepsAnExpandedEntryExpandedAndSorted) {
  LoadFixture f(models, GTree::kSortNewEntries);
  ASSERT_TRUE(f.tree.setExpanded(f.root, true));
  EXPECT_EQ(childNames(f.tree, f.root), (Names{"a", "b", "c"}));
  // Changing the informer's list does nothing to the tree by itself; the entry is already loaded
  // and keeps a, b, c until reloadEntry asks again.
  f.informer.children[f.root->getData()] = {models("z"), models("m")};
  ASSERT_TRUE(f.tree.reloadEntry(f.root));
  EXPECT_TRUE(f.root->isExpanded());
  EXPECT_TRUE(f.root->isLoaded());
  EXPECT_EQ(childNames(f.tree, f.root), (Names{"m", "z"}));

  // Collapsed: loaded again, still collapsed.
  f.tree.setExpanded(f.root, false);
  f.informer.children[f.root->getData()] = {models("q")};
  ASSERT_TRUE(f.tree.reloadEntry(f.root));
  EXPECT_FALSE(f.root->isExpanded());
  EXPECT_EQ(childNames(f.tree, f.root), (Names{"q"}));
}

// The tree mixes entries added by hand with loaded ones. "own" has no data object and was never
// loaded, so unloadAll has to leave it expanded with its child "kept", while "folder" loses its
// children, its expansion and its loaded state.
TEST_F(TreeModel, UnloadAllDropsLoadedChildrenOnly) {
  LoadFixture f(models, 0);
  GTreeEntry* own = f.tree.addNamedEntry(f.root, "own", -1);  // not loaded: stays
  GTreeEntry* ownChild = f.tree.addNamedEntry(own, "kept", -1);
  f.tree.setExpanded(own, true);
  GModel* folderModel = models("folder");
  // This must come before addEntry, which asks the informer whether the new entry is a folder;
  // setExpanded could not load it otherwise.
  f.informer.folders.insert(folderModel);
  GTreeEntry* folder = f.tree.addEntry(own, folderModel, nullptr, -1);
  f.informer.children[folder->getData()] = {models("x")};
  ASSERT_TRUE(f.tree.setExpanded(folder, true));
  ASSERT_TRUE(folder->isLoaded());
  folder->setCachedCount(5);
  own->setCachedCount(7);

  f.tree.unloadAll();
  EXPECT_FALSE(folder->isLoaded());
  EXPECT_FALSE(folder->isExpanded());
  EXPECT_FALSE(folder->hasChildren());
  EXPECT_EQ(folder->getCachedCount(), -1);
  // Cached counts are dropped even on an entry that keeps its children, so both the 5 and the 7
  // end up as -1.
  EXPECT_EQ(own->getCachedCount(), -1);
  EXPECT_TRUE(own->isExpanded());
  EXPECT_EQ(own->firstChild(), ownChild);
}

TEST_F(TreeModel, PathsOfEntriesAndEntriesOfPaths) {
  GTree tree("Root", nullptr, 0);
  grow(tree, tree.getRoot(), "A(B(C)) D");
  GTreeEntry* a = tree.getRoot()->firstChild();
  GTreeEntry* c = a->firstChild()->firstChild();
  CmText path;
  ASSERT_TRUE(tree.getEntryPath(c, path, '/'));
  EXPECT_STREQ(path.text(), "Root/A/B/C");
  // With a start entry the path begins below it, so A itself is missing from "B:C".
  // findEntryByPath reads a path the same way when it gets the same start.
  ASSERT_TRUE(tree.getEntryPath(c, path, ':', a));
  EXPECT_STREQ(path.text(), "B:C");

  struct Case {
    const char* path;
    GTreeEntry* start;
    const char* found;  // null: none
  };
  const Case cases[] = {
      {"Root", nullptr, "Root"},
      {"Root/A/B/C", nullptr, "C"},
      {"Root/D", nullptr, "D"},
      {"A/B", nullptr, nullptr},  // without a start the root's name comes first
      {"Root/X", nullptr, nullptr},
      {"", nullptr, nullptr},
      {"B/C", a, "C"},
      {"C", a, nullptr},
  };
  // Each part of a path has to match a direct child of the entry found so far. "C" from A fails
  // because C is a grandchild there, while "B/C" succeeds.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.path);
    GTreeEntry* e = tree.findEntryByPath(k.path, '/', k.start, false);
    if (!k.found)
      EXPECT_EQ(e, nullptr);
    else
      EXPECT_STREQ(e ? tree.getEntryName(e) : "<none>", k.found);
  }
  EXPECT_EQ(tree.findEntryByPath(nullptr, '/', nullptr, false), nullptr);

  // A data entry without an informer has no name for a path.
  GTreeEntry* data = tree.addEntry(c, models("m"), nullptr, -1);
  EXPECT_FALSE(tree.getEntryPath(data, path, '/'));
}

TEST_F(TreeModel, PathSearchLoadsUnlessNoLoad) {
  LoadFixture f(models, 0);
  // With the last argument true the search sees only what is in the tree already: the root has no
  // children yet, so "root/a" is not found, and looking must not load them. With false the same
  // path loads the root on the way.
  EXPECT_EQ(f.tree.findEntryByPath("root/a", '/', nullptr, true), nullptr);
  EXPECT_FALSE(f.root->isLoaded());
  GTreeEntry* a = f.tree.findEntryByPath("root/a", '/', nullptr, false);
  ASSERT_NE(a, nullptr);
  EXPECT_STREQ(f.tree.getEntryName(a), "a");
  CmText path;
  ASSERT_TRUE(f.tree.getEntryPath(a, path, '\\'));
  EXPECT_STREQ(path.text(), "root\\a");
}

TEST_F(TreeModel, RefusalsLeaveTheTreeUnchanged) {
  LoadFixture f(models, 0);
  GTreeEntry* x = f.tree.addEntry(f.root, models("x"), nullptr, -1);
  GTreeEntry* y = f.tree.addEntry(f.root, models("y"), nullptr, -1);
  f.informer.folders.insert(y->getData());
  f.informer.children[y->getData()] = {};
  // y was added before the informer knew its model as a folder, so the entry is made one by hand;
  // it serves as the target for the moves and adds below.
  y->setFlag(GTreeEntry::kFolder, true);
  const std::string before = outline(f.tree, f.root);
  f.tree.setModified(false);

  // The permissions are withdrawn one after another and stay withdrawn, so removal is still
  // refused while moves and adds are tried. Single and list forms must both fail as a whole,
  // without a partial result.
  f.informer.allowRemove = false;
  EXPECT_FALSE(f.tree.removeEntry(x));
  CmLinkedList both;
  both.append(x);
  both.append(y);
  EXPECT_FALSE(f.tree.removeEntries(both));
  f.informer.allowMove = false;
  EXPECT_FALSE(f.tree.moveEntry(x, y));
  EXPECT_FALSE(f.tree.moveEntries(both, y));
  f.informer.allowAdd = false;
  CmLinkedList objects;
  objects.append(models("new"));
  EXPECT_FALSE(f.tree.addObjects(y, objects));
  EXPECT_FALSE(f.tree.removeEntry(f.root));

  EXPECT_EQ(outline(f.tree, f.root), before);
  EXPECT_EQ(x->getParentEntry(), f.root);
  EXPECT_FALSE(f.tree.isModified());

  // The same tree and entries now accept the operations, which shows that the refusals came from
  // the informer and not from the setup. x moves under y and is then removed, leaving only the
  // added "new" there.
  f.informer.allowAdd = f.informer.allowRemove = f.informer.allowMove = true;
  EXPECT_TRUE(f.tree.addObjects(y, objects));
  EXPECT_TRUE(f.tree.moveEntry(x, y));
  EXPECT_EQ(x->getParentEntry(), y);
  EXPECT_TRUE(f.tree.removeEntry(x));
  EXPECT_EQ(outline(f.tree, f.root), "y(new)");
}

// Moving A below its own descendant C would cut the branch off from the root and close it into a
// ring, so the ancestors of the target have to be checked. The list form needs the same check as
// the single one.
TEST_F(TreeModel, NoMoveIntoItselfOrBelowItself) {
  GTree tree("root", nullptr, 0);
  grow(tree, tree.getRoot(), "A(B(C)) D");
  GTreeEntry* a = tree.getRoot()->firstChild();
  GTreeEntry* b = a->firstChild();
  GTreeEntry* c = b->firstChild();
  GTreeEntry* d = a->nextSibling();
  EXPECT_FALSE(tree.canMoveEntry(a, c));
  EXPECT_FALSE(tree.canMoveEntry(a, a));
  EXPECT_FALSE(tree.canMoveEntry(b, a));  // already there
  EXPECT_TRUE(tree.canMoveEntry(b, d));
  const std::string before = outline(tree, tree.getRoot());
  EXPECT_FALSE(tree.moveEntry(a, c));
  EXPECT_FALSE(tree.moveEntry(a, a));
  CmLinkedList list;
  list.append(a);
  EXPECT_FALSE(tree.moveEntries(list, b));
  EXPECT_EQ(outline(tree, tree.getRoot()), before);
  EXPECT_EQ(a->getParentEntry(), tree.getRoot());

  // Flags and the informer's word refuse too.
  d->setFlag(GTreeEntry::kDropTarget, false);
  EXPECT_FALSE(tree.canMoveEntry(b, d));
  d->setFlag(GTreeEntry::kDropTarget, true);
  b->setFlag(GTreeEntry::kMovable, false);
  EXPECT_FALSE(tree.canMoveEntry(b, d));
  EXPECT_FALSE(tree.canRemoveEntry(b, 0));
  b->setFlag(GTreeEntry::kMovable, true);
  {
    // The block ends this informer before the next one is attached to the same tree, so the two
    // refusals do not mix.
    FakeInformer informer(&tree, GTreeInformer::kNoMoves);
    EXPECT_FALSE(tree.canMoveEntry(b, d));
  }
  FakeInformer informer(&tree, 0);
  informer.allowDrop = false;
  EXPECT_FALSE(tree.canMoveEntry(b, d));
  EXPECT_FALSE(tree.canDropObject(d, models("m")));
}

TEST_F(TreeModel, SearchesCountsAndIndexes) {
  GTree tree("root", nullptr, 0);
  GModel* m = models("m");
  grow(tree, tree.getRoot(), "A(B) C");
  GTreeEntry* b = tree.getRoot()->firstChild()->firstChild();
  GTreeEntry* data = tree.addEntry(b, m, nullptr, -1);
  EXPECT_EQ(tree.countEntries(9), 5);
  EXPECT_EQ(tree.countEntries(12), 1);
  EXPECT_EQ(tree.countEntries(1), 1);
  // Indexes count only the entries the options let through. The walk with 9 is root, A, B, data,
  // C, which puts data at 3; with 12 only entries with a data object count, so the same entry is
  // at 0.
  EXPECT_EQ(tree.indexOfEntry(data, 9), 3);
  EXPECT_EQ(tree.entryAt(3, 9), data);
  EXPECT_EQ(tree.objectAt(0, 12), m);
  EXPECT_EQ(tree.indexOfObject(m, 9), 3);
  EXPECT_EQ(tree.findEntry(m), data);
  EXPECT_EQ(tree.findEntryByPointer(m), data);
  EXPECT_EQ(tree.findParentEntry(m), b);
  EXPECT_EQ(tree.findEntryById(data->getId()), data);
  EXPECT_TRUE(tree.containsObject(m));
  EXPECT_TRUE(tree.removeObjectPointer(m));
  EXPECT_FALSE(tree.containsObject(m));
  EXPECT_EQ(tree.indexOfObject(m, 9), -1);
  // Removing the last child lets the list go.
  EXPECT_EQ(b->getChildList(), nullptr);
}

// An entry goes away with its object's notice only if the tree watches and has an informer. The
// other two rows each lack one of these conditions, and there both entries stay and keep their
// references.
TEST_F(TreeModel, WatchingEntriesFollowTheirDataObjectsOnlyInWatchingTreesWithAnInformer) {
  struct Case {
    uint32_t options;
    bool informer;
    bool removed;
  };
  const uint32_t watch = GTree::kWatchData | GTree::kAddDataReference;
  for (const Case& c : {Case{watch, true, true}, Case{watch, false, false},
                        Case{GTree::kAddDataReference, true, false}}) {
    SCOPED_TRACE(testing::Message() << c.options << (c.informer ? " with informer" : ""));
    GTree tree("root", nullptr, c.options);
    std::unique_ptr<FakeInformer> informer(c.informer ? new FakeInformer(&tree) : nullptr);
    FakeViewer* viewer = informer ? new FakeViewer(informer.get()) : nullptr;
    GModel* kept = models("kept");
    GModel* going = models("going");
    tree.addEntry(tree.getRoot(), kept, nullptr, -1);
    tree.addEntry(tree.getRoot(), going, nullptr, -1);
    // One reference belongs to the pool and one to the entry, so the count falls to 1 when the
    // notice removes the entry.
    EXPECT_EQ(going->getRefCount(), 2);
    kept->changed(1);
    going->changed(2);
    EXPECT_EQ(tree.getRoot()->childCount(), c.removed ? 1 : 2);
    EXPECT_EQ(going->getRefCount(), c.removed ? 1 : 2);
    if (viewer) {
      // The kept entry's change and, after a removal, its parent's.
      EXPECT_EQ(viewer->hints.size(), c.removed ? 2u : 0u);
      // The viewer was built on the informer, so it is released before the informer is reset.
      viewer->release();
    }
    informer.reset();
  }
}

TEST_F(TreeModel, CopiesTakeOversAndNewRoots) {
  GTree tree("Root", nullptr, GTree::kAddDataReference);
  grow(tree, tree.getRoot(), "a(b) c");
  GModel* m = models("m");
  tree.addEntry(tree.getRoot(), m, nullptr, -1);
  auto* copy = static_cast<GTree*>(tree.clone());
  EXPECT_EQ(outline(*copy, copy->getRoot()), outline(tree, tree.getRoot()));
  EXPECT_NE(copy->getRoot()->firstChild(), tree.getRoot()->firstChild());
  EXPECT_EQ(copy->getLastId(), tree.getLastId());
  // A clone copies the entries but shares their data objects, and each copied entry adds a
  // reference of its own.
  EXPECT_EQ(m->getRefCount(), 3);  // the pool, the entry and the copy's entry

  GTree taker("other", nullptr, 0);
  ASSERT_TRUE(taker.takeOver(*copy));
  EXPECT_EQ(copy->getRoot(), nullptr);
  EXPECT_EQ(copy->countEntries(9), 0);
  EXPECT_EQ(taker.getRoot()->getTree(), &taker);
  EXPECT_TRUE(taker.getRoot()->isExpanded());
  // The options travel with the root. The taker started with 0 and now has kAddDataReference,
  // which is why its new root below takes a reference to m.
  EXPECT_EQ(taker.getOptions(), tree.getOptions());
  EXPECT_FALSE(taker.takeOver(*copy));  // nothing left to take
  copy->release();

  GTreeEntry* fresh = taker.setRootObject(m);
  EXPECT_EQ(taker.getRoot(), fresh);
  // A new root starts the numbering again at 0, whatever IDs the replaced tree had reached.
  EXPECT_EQ(taker.getLastId(), 0);
  EXPECT_EQ(m->getRefCount(), 3);  // the old root's copy went, the new root holds one
  EXPECT_TRUE(taker.isModified());
  taker.removeAll();
  EXPECT_FALSE(taker.getRoot()->hasChildren());
}

TEST_F(TreeModel, MovesBetweenLoadedFoldersAreReloadedThroughTheInformer) {
  for (uint32_t options : {0u, uint32_t(GTree::kWatchData)}) {
    SCOPED_TRACE(options);
    LoadFixture f(models, options);
    GModel *f1 = models("f1"), *f2 = models("f2"), *x = models("x");
    f.informer.folders = {f.root->getData(), f1, f2};
    f.informer.children[f.root->getData()] = {f1, f2};
    f.informer.children[f1] = {x};
    f.informer.children[f2] = {};
    ASSERT_TRUE(f.tree.setExpanded(f.root, true));
    GTreeEntry* e1 = f.root->firstChild();
    GTreeEntry* e2 = e1->nextSibling();
    ASSERT_TRUE(f.tree.setExpanded(e1, true));
    // Both folders have to be loaded, even though e2 has no children yet, for the move to be
    // followed by reloading them. The informer's lists change before moveEntries because the
    // reload happens inside that call.
    f.tree.loadChildren(e2);
    // The informer moves its objects; the tree follows by reloading both folders.
    f.informer.children[f1] = {};
    f.informer.children[f2] = {x};
    CmLinkedList moving;
    moving.append(e1->firstChild());
    ASSERT_TRUE(f.tree.moveEntries(moving, e2));
    if (options) {  // watching entries follow their objects' notices instead
      // No notice is sent here, so the watching tree still shows x in the old folder although the
      // informer has moved it.
      EXPECT_EQ(childNames(f.tree, e1), Names{"x"});
      EXPECT_TRUE(f.tree.isModified());
    } else {
      EXPECT_EQ(childNames(f.tree, e1), Names{});
      EXPECT_EQ(childNames(f.tree, e2), Names{"x"});
    }
  }
}

TEST_F(TreeModel, SortAllViewRootsAndCachedCounts) {
  GTree tree("root", nullptr, GTree::kSortNewEntries);
  grow(tree, tree.getRoot(), "b(y x) a");
  EXPECT_EQ(outline(tree, tree.getRoot()), "a b(x y)");
  tree.getRoot()->setSortKey(-1);
  // Sorting runs through the whole tree and hands the root's key down: b ends up with -1 as well,
  // and its children turn from x y to y x.
  tree.sortAll();
  EXPECT_EQ(outline(tree, tree.getRoot()), "b(y x) a");
  GTreeEntry* b = tree.getRoot()->firstChild();
  EXPECT_EQ(b->getSortKey(), -1);
  EXPECT_TRUE(tree.setViewRoot(b, true));
  EXPECT_TRUE(b->hasFlag(GTreeEntry::kViewRoot));
  tree.setViewRoot(b, false);
  EXPECT_FALSE(b->hasFlag(GTreeEntry::kViewRoot));
  GTreeEntry* data = tree.addEntry(b->firstChild(), models("m"), nullptr, -1);
  for (GTreeIterator it(&tree, 9); !it.done(); it.next()) it.current()->setCachedCount(3);
  tree.invalidateAll();
  // Invalidation reaches the data entry and the entries above it, whose counts depend on it, up to
  // the root.
  EXPECT_EQ(data->getCachedCount(), -1);
  EXPECT_EQ(b->getCachedCount(), -1);
  EXPECT_EQ(tree.getRoot()->getCachedCount(), -1);
  EXPECT_EQ(tree.getRoot()->lastChild()->getCachedCount(), 3);  // "a" holds no data object
  // Below the root are b, y, the data entry, x and a. The data entry hangs under y, which gives
  // the levels b 1, y 2 and data 3.
  EXPECT_EQ(tree.getRoot()->countChildren(true), 5);
  EXPECT_EQ(tree.getRoot()->countObjects(true), 1);
  EXPECT_TRUE(tree.getRoot()->containsEntry(data, true));
  EXPECT_FALSE(tree.getRoot()->containsEntry(data, false));
  EXPECT_EQ(data->getDepth(), 3);
}

}  // namespace tree_model_tests
