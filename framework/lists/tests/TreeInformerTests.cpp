// GTreeInformer: the change broadcast to viewers in real hidden windows, the composite
// informer, the default order and the look.
#include <gtest/gtest.h>

#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/views/Scheme.h"
#include "framework/views/Window.h"
#include "framework/lists/tests/TreeFixtures.h"

namespace tree_informer_tests {

using namespace tree_fixtures;
using Names = std::vector<std::string>;

// A framework window on a hidden native window that counts its repaints.
class CountingWindow : public UWindow {
 public:
  CountingWindow() : UWindow(URect(0, 0, 100, 100), "tree") {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "RxTreeTestWindow";
    RegisterClassA(&wc);  // fails harmlessly when already registered
    native_ = CreateWindowExA(0, "RxTreeTestWindow", "", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr,
                              GetModuleHandleA(nullptr), nullptr);
    bindNativeWindow(native_);
  }
  ~CountingWindow() override {
    unbindNativeWindow();
    DestroyWindow(native_);
  }
  void paint(bool now) override {
    ++paints;
    UWindow::paint(now);
  }
  int paints = 0;
  HWND native_;
};

// A viewer placed in its own window; the window owns it.
struct ShownViewer {
  explicit ShownViewer(GTreeInformer* informer) : window(new CountingWindow), viewer(new FakeViewer(informer)) {
    EXPECT_NE(window->native_, nullptr);
    window->addSubView(viewer);
  }
  // Declare a ShownViewer after the tree and informer it uses: locals end in reverse order, so the
  // window and viewer are gone before them.
  ~ShownViewer() { window->release(); }
  CountingWindow* window;
  FakeViewer* viewer;
};

// The models pool is a member of the fixture, while the tests keep trees and informers as locals,
// so the data objects outlive the entries that show them.
class TreeInformer : public TreeTest {};

// entryChanged takes an entry or its data object, then whether to redraw and whether to reload. It
// answers 1 here because one entry is affected, and 0 for an object without an entry. Without a
// viewer the reload swaps the children and leaves the root collapsed; with one it expands the root
// too.
TEST_F(TreeInformer, ReloadingACollapsedRootExpandsItOnlyWithAViewer) {
  GTree tree(nullptr, nullptr, 0);
  FakeInformer informer(&tree);
  GModel* rootModel = models("root");
  GTreeEntry* root = tree.setRootObject(rootModel);
  informer.folders.insert(rootModel);
  informer.children[rootModel] = {models("a")};
  ASSERT_TRUE(tree.loadChildren(root));
  ASSERT_FALSE(root->isExpanded());

  informer.children[rootModel] = {models("b"), models("c")};
  EXPECT_EQ(informer.entryChanged(root, false, true), 1);
  EXPECT_FALSE(root->isExpanded());
  EXPECT_EQ(childNames(tree, root), (Names{"b", "c"}));

  ShownViewer shown(&informer);
  informer.children[rootModel] = {models("d")};
  EXPECT_EQ(informer.entryChanged(rootModel, false, true), 1);
  EXPECT_TRUE(root->isExpanded());
  EXPECT_EQ(childNames(tree, root), (Names{"d"}));
  // First told to let go of the folder's rows, then the reload hint.
  EXPECT_EQ(shown.viewer->hints, (std::vector<int32_t>{0, GTreeInformer::kReloadHint}));
  EXPECT_FALSE(root->hasFlag(GTreeEntry::kReloading));

  // An object no entry shows changes nothing.
  EXPECT_EQ(informer.entryChanged(models("stranger"), true, true), 0);
  EXPECT_EQ(informer.entryChanged(nullptr, true, true), 0);
  EXPECT_EQ(shown.viewer->hints.size(), 2u);
}

// Both viewers hear the hint, but only the window of the viewer made first is suspended meanwhile,
// and that window gets the single repaint. The flag that FakeViewer records during update tells
// them apart: true for first, false for second.
TEST_F(TreeInformer, TwoViewersOneSuspendedWindowOneRepaint) {
  GTree tree("root", nullptr, 0);
  GTreeEntry* entry = tree.addNamedEntry(tree.getRoot(), "a", -1);
  FakeInformer informer(&tree);
  ShownViewer first(&informer), second(&informer);
  ASSERT_EQ(informer.countViewers(), 2);

  EXPECT_EQ(informer.entryChanged(entry, true, false), 1);
  EXPECT_EQ(first.viewer->hints, std::vector<int32_t>{GTreeInformer::kRedrawHint});
  EXPECT_EQ(second.viewer->hints, std::vector<int32_t>{GTreeInformer::kRedrawHint});
  EXPECT_EQ(first.viewer->suspendedDuringUpdate, std::vector<bool>{true});
  EXPECT_EQ(second.viewer->suspendedDuringUpdate, std::vector<bool>{false});
  EXPECT_FALSE(first.window->isPaintSuspended());
  EXPECT_EQ(first.window->paints, 1);
  EXPECT_EQ(second.window->paints, 0);

  // Without redraw nothing is suspended or repainted; an already suspended window stays so.
  informer.entryChanged(entry, false, false);
  EXPECT_EQ(first.window->paints, 1);
  // A suspension set from outside outlasts the broadcast, which then repaints nothing either:
  // paints stays at 1.
  first.window->setPaintSuspended(true);
  informer.entryChanged(entry, true, false);
  EXPECT_TRUE(first.window->isPaintSuspended());
  EXPECT_EQ(first.window->paints, 1);
  EXPECT_EQ(first.viewer->hints.size(), 3u);
}

TEST_F(TreeInformer, AChangedEntryIsResortedAndFlaggedMovedMeanwhile) {
  GTree tree("root", nullptr, GTree::kSortNewEntries);
  FakeInformer informer(&tree);
  GModel* b = models("b");
  tree.addEntry(tree.getRoot(), models("a"), nullptr, -1);
  GTreeEntry* entry = tree.addEntry(tree.getRoot(), b, nullptr, -1);
  tree.addEntry(tree.getRoot(), models("c"), nullptr, -1);
  struct MovedViewer : FakeViewer {
    using FakeViewer::FakeViewer;
    using FakeViewer::update;
    void update(CmObject* sender, int32_t hint) override {
      // Senders that are no entries fail the cast and leave moved alone. The flag has to be read
      // here, during the broadcast, because it is cleared again by the time entryChanged returns.
      if (auto* e = dynamic_cast<GTreeEntry*>(sender)) moved.push_back(e->hasFlag(GTreeEntry::kMoved));
      FakeViewer::update(sender, hint);
    }
    std::vector<bool> moved;
  };
  auto* viewer = new MovedViewer(&informer);
  // The rename leaves a, z, c out of order; entryChanged puts the entry behind c. On the second
  // call it already stands there, so kMoved stays off.
  b->setName("z");
  informer.entryChanged(b, true, false);
  EXPECT_EQ(childNames(tree, tree.getRoot()), (Names{"a", "c", "z"}));
  EXPECT_EQ(viewer->moved, std::vector<bool>{true});
  EXPECT_FALSE(entry->hasFlag(GTreeEntry::kMoved));
  informer.entryChanged(b, true, false);  // in place now
  EXPECT_EQ(viewer->moved, (std::vector<bool>{true, false}));
  viewer->release();
}

// Answers titles, counts and visibility from tables.
class TableInformer : public GTreeInformer {
 public:
  // The copy gets its own titles map, but the char pointers in it are shared, so the titles must
  // outlive both informers; the test uses literals.
  CmObject* clone() const override { return new TableInformer(*this); }
  const char* getTitle(CmObject* object) override {
    auto found = titles.find(object);
    return found == titles.end() ? nullptr : found->second;
  }
  int countChildren(CmObject*, bool) override { return count; }
  bool isEntryVisible(GTreeEntry*) override {
    ++visibilityQuestions;
    return false;
  }
  std::map<CmObject*, const char*> titles;
  int count = -1;
  int visibilityQuestions = 0;
};

TEST_F(TreeInformer, CompositeRules) {
  GTree tree("root", nullptr, 0);
  auto* composite = new GTreeObjectsInformer(&tree, 0);
  auto* first = new TableInformer;
  auto* second = new TableInformer;
  first->count = 5;
  GModel* known = models("model name");
  GModel* plain = models("plain");
  CmObject foreign;
  second->titles[known] = "from the second";
  second->titles[&foreign] = nullptr;
  EXPECT_FALSE(composite->addInformer(nullptr));
  ASSERT_TRUE(composite->addInformer(first));
  ASSERT_TRUE(composite->addInformer(second));

  // The members' counts are not added up: 5 and -1 give 1, 0 and -1 give 0, and twice -1 gives 0
  // as well.
  EXPECT_EQ(composite->countChildren(known, false), 1);  // 5 and -1
  first->count = 0;
  EXPECT_EQ(composite->countChildren(known, false), 0);
  first->count = -1;
  EXPECT_EQ(composite->countChildren(known, false), 0);  // never -1
  EXPECT_EQ(composite->countChildren(nullptr, false), 0);
  EXPECT_STREQ(composite->getTitle(known), "from the second");
  EXPECT_STREQ(composite->getTitle(plain), "plain");  // the default: a model's name
  EXPECT_EQ(composite->getTitle(&foreign), nullptr);
  EXPECT_EQ(composite->getTitle(nullptr), nullptr);
  // Both members answer false and the entry still counts as visible; the sum of 2 shows that the
  // members were asked.
  EXPECT_TRUE(composite->isEntryVisible(tree.getRoot()));
  EXPECT_EQ(first->visibilityQuestions + second->visibilityQuestions, 2);
  EXPECT_TRUE(composite->isEntryVisible(nullptr));
  EXPECT_EQ(tree.getInformer(), composite);

  // A copy shares the tree and copies the members; its end leaves the tree's informer.
  auto* copy = static_cast<GTreeObjectsInformer*>(composite->clone());
  EXPECT_STREQ(copy->getTitle(known), "from the second");
  copy->release();
  EXPECT_EQ(tree.getInformer(), composite);
  composite->release();
  EXPECT_EQ(tree.getInformer(), nullptr);
}

TEST_F(TreeInformer, DefaultOrderPutsFoldersFirstThenTitlesIgnoringCase) {
  GTree tree("root", nullptr, GTree::kSortNewEntries);
  FakeInformer informer(&tree);
  GModel* zeta = models("zeta");
  // zeta has to be a folder before its entry is added, because kSortNewEntries picks the place on
  // adding. It then comes first although its title sorts last.
  informer.folders.insert(zeta);
  for (const char* name : {"Beta", "Alpha", "alpha"}) tree.addEntry(tree.getRoot(), models(name), nullptr, -1);
  tree.addEntry(tree.getRoot(), zeta, nullptr, -1);
  EXPECT_EQ(childNames(tree, tree.getRoot()), (Names{"zeta", "Alpha", "alpha", "Beta"}));
  GTreeEntry* folder = tree.getRoot()->firstChild();
  GTreeEntry* leaf = folder->nextSibling();
  EXPECT_LT(informer.compareEntries(folder, leaf), 0);
  EXPECT_GT(informer.compareEntries(leaf, folder), 0);
  // Alpha and alpha compare as equal, so they keep the order in which they were added.
  EXPECT_EQ(informer.compareEntries(leaf, leaf->nextSibling()), 0);
}

TEST_F(TreeInformer, TheLookTakesTheSchemeAndFallsBackToRedFocus) {
  UScheme* saved = UScheme::getApplicationScheme();
  // The extra reference keeps the previous scheme alive while another is installed; the release at
  // the end matches it.
  if (saved) saved->addRef();
  auto* scheme = new UScheme;
  UScheme::setApplicationScheme(scheme);
  const UColor blue(0, 0, 0xFFFF), green(0, 0xFFFF, 0), white(0xFFFF, 0xFFFF, 0xFFFF);
  struct Case {
    UColor colour24, colour30;
    UColor focus;
  };
  // The focus colour is scheme colour 24 unless that equals the selection colour 30, as in the
  // second case, where both are green and predefined colour 12 steps in. Tree and informer are
  // made after the colours are set, so that the look reads the new ones.
  for (const Case& c : {Case{blue, green, blue}, Case{green, green, UColor::UColorPredefined(12)}}) {
    scheme->setColor(24, c.colour24);
    scheme->setColor(30, c.colour30);
    scheme->setColor(31, white);
    GTree tree("root", nullptr, 0);
    GTreeInformer informer(&tree, 0);
    const GTreeLook& look = informer.getLook();
    EXPECT_TRUE(look.focusColor.equals(c.focus));
    EXPECT_TRUE(look.selectionColor.equals(c.colour30));
    EXPECT_TRUE(look.highlightTextColor.equals(white));
    EXPECT_TRUE(look.gridColor.equals(UColor::UColorPredefined(7)));
    EXPECT_TRUE(look.folderFillColor.equals(UColor::UColorPredefined(24)));
  }
  GTree tree("root", nullptr, 0);
  GTreeInformer informer(&tree, 0);
  informer.setBackgroundColor(blue);
  informer.setFolderIcons(3, 4);
  EXPECT_TRUE(informer.getBackgroundBrush().getColor().equals(blue));
  // reset drops the blue brush and the folder icons; with no brush of its own the informer answers
  // with scheme brush 28.
  informer.getLook().reset();
  EXPECT_EQ(informer.getLook().backgroundBrush, nullptr);
  EXPECT_EQ(informer.getLook().closedFolderIcon, 0);
  EXPECT_TRUE(informer.getBackgroundBrush().getColor().equals(scheme->getBrush(28).getColor()));
  // This switch is static and so holds for other informers too; it must be off again before the
  // test ends.
  GTreeInformer::setHighlightedDrawing(true);
  EXPECT_TRUE(informer.getFont().getColor().equals(white));
  GTreeInformer::setHighlightedDrawing(false);
  // The checks above are EXPECTs, so a failed one still reaches this point and the previous scheme
  // comes back for later tests.
  UScheme::setApplicationScheme(saved);
  if (saved) saved->release();
  scheme->release();
}

TEST_F(TreeInformer, SelectingAndCollectingThroughTheViewers) {
  GTree tree("root", nullptr, 0);
  FakeInformer informer(&tree);
  GModel* m = models("m");
  GTreeEntry* data = tree.addEntry(tree.getRoot(), m, nullptr, -1);
  GTreeEntry* named = tree.addNamedEntry(tree.getRoot(), "n", -1);
  CmLinkedList entries;
  EXPECT_FALSE(tree.selectEntries(entries));  // no viewer
  auto* viewer = new FakeViewer(&informer);
  entries.append(data);
  entries.append(named);
  EXPECT_TRUE(tree.selectEntries(entries));
  EXPECT_EQ(viewer->getSelection()->getCount(), 2);

  CmLinkedList objects;
  // true asks for data objects, false for the entries themselves: the same two selected entries
  // give 1 object or 2 entries.
  EXPECT_TRUE(informer.collectSelection(objects, true));
  EXPECT_EQ(objects.getCount(), 1);  // entries without data object are left out
  EXPECT_EQ(objects.at(0), m);
  // Nothing new to add: m is in the list already, so the answer is false.
  EXPECT_FALSE(informer.collectSelection(objects, true));
  CmLinkedList selected;
  EXPECT_TRUE(informer.collectSelection(selected, false, viewer));
  EXPECT_EQ(selected.getCount(), 2);
  // The search begins at the entry itself. named has no data object and neither has the root above
  // it, so there it ends with nullptr.
  EXPECT_EQ(findDataObjectAbove(data, "GModel"), m);
  EXPECT_EQ(informer.findDataObject(m, "GModel"), m);
  EXPECT_EQ(findDataObjectAbove(named, "GModel"), nullptr);
  EXPECT_EQ(informer.getViewer(0), viewer);
  viewer->release();
  EXPECT_EQ(informer.countViewers(), 0);
}

}  // namespace tree_informer_tests
