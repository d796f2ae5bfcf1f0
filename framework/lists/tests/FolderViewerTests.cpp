// The folder viewer beside a tree viewer in a shown window: it follows the tree viewer's current
// folder, walks cell edits with Tab and the arrows (wrapping), keeps the current entry and the
// selection over a reload of the shown folder, takes drops on its empty area into the shown
// folder, and its title reads "Viewing: " with the backslash path.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "framework/app/Action.h"
#include "framework/app/ActionProcessor.h"
#include "framework/base/Dependencies.h"
#include "framework/controls/TextEdit.h"
#include "framework/controls/tests/PressRig.h"
#include "framework/editing/DropTarget.h"
#include "framework/io/Message.h"
#include "framework/lists/ColumnList.h"
#include "framework/lists/FolderViewer.h"
#include "framework/lists/Registration.h"
#include "framework/lists/Selection.h"
#include "framework/lists/Tree.h"
#include "framework/lists/TreeView.h"
#include "framework/lists/TreeViewer.h"
#include "framework/lists/tests/TreeFixtures.h"
#include "framework/views/KeyCode.h"

namespace folder_viewer_tests {

// Two columns (name 0, size 1); cells of the columns in `editable` take edits; keys from the
// data objects' names when asked; the saved selection is the selected names.
class ColumnInformer : public tree_fixtures::FakeInformer {
 public:
  using FakeInformer::FakeInformer;
  bool setupColumns(CmObject*, UColumnList* columns, bool) override {
    if (!withColumns) return false;
    if (columns->getColumnCount() == 0) {
      columns->addColumn(80, "Name");
      columns->addColumn(60, "Size");
    }
    return true;
  }
  bool beginEdit(GTreeEntry* entry, const URect&, int column, GTreeViewerBase*, int mode) override {
    edits.push_back({name(entry), column});
    modes.push_back(mode);
    return editable.count(column) > 0;
  }
  bool endEdit(GTreeEntry*, int, UValue*, const URect*) override {
    ++ends;
    return true;
  }
  int getEntryKey(GTreeEntry* entry) override {
    if (!keyed || !entry) return 0;
    auto found = keys.find(entry->getData());
    return found == keys.end() ? 0 : found->second;
  }
  GTreeEntry* findEntryByKey(GTreeEntry* folder, int key) override {
    for (GTreeEntry* c = folder->firstChild(); c; c = c->nextSibling())
      if (getEntryKey(c) == key) return c;
    return nullptr;
  }
  void saveSelection(GSelection* selection, CmContainer& out) override {
    if (!keepSelection) return;
    std::unique_ptr<CmIterator> it(static_cast<GTreeSelection*>(selection)->newEntryIterator());
    while (it && !it->isDone()) {
      auto* entry = static_cast<GTreeEntry*>(it->next());
      auto* saved = new CmString(name(entry).c_str());
      out.add(saved);
      saved->release();
    }
  }
  void restoreSelection(GSelection* selection, GTreeEntry* folder, CmContainer& saved) override {
    std::unique_ptr<CmIterator> it(saved.newIterator());
    while (it && !it->isDone()) {
      const std::string wanted = static_cast<CmString*>(it->next())->text();
      for (GTreeEntry* c = folder->firstChild(); c; c = c->nextSibling())
        if (name(c) == wanted) selection->add(c);
    }
  }
  std::string name(GTreeEntry* entry) const {
    const char* text = entry && getTree() ? getTree()->getEntryName(entry) : nullptr;
    return text ? text : "<none>";
  }

  bool withColumns = true;
  bool keyed = false;
  bool keepSelection = false;
  std::set<int> editable;
  std::map<CmObject*, int> keys;
  std::vector<std::pair<std::string, int>> edits;
  std::vector<int> modes;
  int ends = 0;
};

// root: Docs (loaded from data: a b c), Music (x y), and the leaf Notes. The tree viewer sits at
// the left of the panel, the folder view at its right.
class FolderRig : public control_rig::Rig {
 protected:
  void SetUp() override {
    control_rig::Rig::SetUp();
    registerFrameworkLists();
    FDependencies::instance();
    processor_ = new GActionProcessor;
    GUndoSettings::get().defaultActionProcessor = processor_;
    tree_ = new GTree("root", nullptr, 0);
    informer_ = new ColumnInformer(tree_, 0);
    for (const char* n : {"a", "b", "c"}) docsChildren_.push_back(models_(n));
    docs_ = models_("Docs");
    informer_->folders.insert(docs_);
    informer_->children[docs_] = docsChildren_;
    int key = 10;
    for (CmObject* m : docsChildren_) informer_->keys[m] = key++;
    GTreeEntry* root = tree_->getRoot();
    docsEntry_ = tree_->addEntry(root, docs_, nullptr, -1);
    tree_->loadChildren(docsEntry_);
    music_ = tree_->addNamedEntry(root, "Music", -1);
    for (const char* n : {"x", "y"}) tree_->addNamedEntry(music_, n, -1)->setFlag(GTreeEntry::kFolder, false);
    notes_ = tree_->addNamedEntry(root, "Notes", -1);
    notes_->setFlag(GTreeEntry::kFolder, false);
  }
  void TearDown() override {
    control_rig::Rig::TearDown();
    informer_->release();
    tree_->release();
    GUndoSettings::get().defaultActionProcessor = nullptr;
    processor_->release();
    FDependencies::instance()->flushDeferred(nullptr);
  }
  void show(bool withColumns = true) {
    informer_->withColumns = withColumns;
    treeView_ = place(new GTreeView(URect(0, 0, 120, 200), informer_, GTreeViewer::kHideLeaves, 3));
    folderView_ = place(new GFolderView(URect(130, 0, 310, 200), treeView_->getViewer(), 3));
    for (int i = 0; i < 5; ++i) controller_->processNextMessage();
  }
  GTreeViewer* tree() const { return treeView_->getViewer(); }
  GFolderViewer* folder() const { return folderView_->getFolderViewer(); }
  std::string name(GTreeEntry* entry) const { return informer_->name(entry); }
  std::vector<std::string> selectedNames() const {
    std::vector<std::string> names;
    std::unique_ptr<CmIterator> it(folder()->getSelection()->newEntryIterator());
    while (it && !it->isDone()) names.push_back(name(static_cast<GTreeEntry*>(it->next())));
    std::sort(names.begin(), names.end());
    return names;
  }
  bool key(uint8_t code, uint8_t modifiers = 0) { return folder()->onKeyDown(UKeyCode(0, code, modifiers)); }

  tree_fixtures::Models models_;
  GActionProcessor* processor_ = nullptr;
  std::vector<CmObject*> docsChildren_;
  GTree* tree_ = nullptr;
  ColumnInformer* informer_ = nullptr;
  GModel* docs_ = nullptr;
  GTreeEntry *docsEntry_ = nullptr, *music_ = nullptr, *notes_ = nullptr;
  GTreeView* treeView_ = nullptr;
  GFolderView* folderView_ = nullptr;
};

TEST_F(FolderRig, ItShowsNothingWithoutAFolderAndFollowsTheTreeViewer) {
  show();
  ASSERT_NE(folder(), nullptr);
  EXPECT_EQ(folder()->getTreeViewer(), tree());
  EXPECT_EQ(folder()->getInformer(), informer_);
  EXPECT_EQ(folder()->getViewerFlags() & GTreeViewerBase::kFillSelectedRows, GTreeViewerBase::kFillSelectedRows);
  EXPECT_EQ(folder()->getShownFolder(), nullptr);
  EXPECT_EQ(folder()->countRows(), 0);
  URect natural;
  folder()->getNaturalSize(natural);
  EXPECT_EQ(natural.getHeight(), 2 * folder()->getTopMargin());

  tree()->selectEntry(docsEntry_, false, true);
  EXPECT_EQ(folder()->getShownFolder(), docsEntry_);
  ASSERT_EQ(folder()->countRows(), 3);
  EXPECT_EQ(name(folder()->getCurrent()), "a") << "the first child is current";
  EXPECT_TRUE(folder()->getSelection()->isEmpty());
  EXPECT_EQ(folder()->rowTop(2), 32) << "no top margin";
  EXPECT_EQ(folder()->rowAt(47), 2);
  folder()->getNaturalSize(natural);
  EXPECT_EQ(natural.getHeight(), 3 * 16 + 2 * folder()->getTopMargin());
  EXPECT_EQ(natural.getWidth(), 140) << "the columns' total width";

  folder()->addRowToSelection(1, true);
  folder()->addRowToSelection(2, false);
  EXPECT_EQ(selectedNames(), (std::vector<std::string>{"b", "c"}));
  tree()->selectEntry(music_, false, true);
  EXPECT_EQ(folder()->getShownFolder(), music_);
  EXPECT_TRUE(folder()->getSelection()->isEmpty()) << "another folder empties the selection";
  EXPECT_EQ(name(folder()->getCurrent()), "x");
  EXPECT_EQ(folder()->countRows(), 2);
}

TEST_F(FolderRig, OpeningAFolderRowMakesItTheTreeViewersFolder) {
  show();
  tree()->selectEntry(tree_->getRoot(), false, true);
  ASSERT_EQ(folder()->getShownFolder(), tree_->getRoot());
  EXPECT_EQ(folder()->countRows(), 3);
  folder()->selectRow(1, true);
  EXPECT_EQ(folder()->getCurrent(), music_);
  key(4);  // Return opens the folder row
  EXPECT_EQ(tree()->getCurrentFolder(), music_);
  EXPECT_EQ(folder()->getShownFolder(), music_) << "the folder viewer followed";
  folder()->selectParent();
  EXPECT_EQ(folder()->getShownFolder(), tree_->getRoot());
}

// Tab, Shift-Tab and the arrows walk the cell edit from the last cell (c, Size) or the first
// (a, Size); only the Size column takes edits and renaming is off.
TEST_F(FolderRig, TheCellEditWalksAndWraps) {
  show();
  informer_->editable = {1};
  informer_->setOption(GTreeInformer::kNoRename, true);
  tree()->selectEntry(docsEntry_, false, true);
  struct Case {
    const char* start;
    uint8_t key;
    uint8_t modifiers;
    const char* landsOn;
  };
  const Case cases[] = {
      {"c", 2, 0, "a"},                  // Tab on the last cell: the first editable cell of row 0
      {"a", 2, UKeyCode::kShift, "c"},   // Shift-Tab on the first editable cell: the last row
      {"b", 2, 0, "c"},                  // Tab: the name cell declines, the next row's size takes it
      {"a", 12, 0, "c"},                 // Up from the first row wraps
      {"c", 14, 0, "a"},                 // Down from the last row wraps
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.start) + " key " + std::to_string(c.key));
    GTreeEntry* start = nullptr;
    for (GTreeEntry* e = docsEntry_->firstChild(); e; e = e->nextSibling())
      if (name(e) == c.start) start = e;
    folder()->selectRow(folder()->rowIndexOf(start), true);
    ASSERT_TRUE(folder()->beginCellEdit(start, 1, 2));
    ASSERT_TRUE(folder()->isEditing());
    const int endsBefore = informer_->ends;
    EXPECT_TRUE(key(c.key, c.modifiers));
    EXPECT_EQ(informer_->ends, endsBefore + 1) << "the old edit ended";
    EXPECT_TRUE(folder()->isEditing());
    EXPECT_EQ(name(folder()->getEditEntry()), c.landsOn);
    EXPECT_EQ(folder()->getEditColumn(), 1);
    EXPECT_EQ(name(folder()->getCurrent()), c.landsOn);
    EXPECT_EQ(selectedNames(), std::vector<std::string>{c.landsOn}) << "the new row is selected";
    EXPECT_EQ(informer_->modes.back(), 2);
    folder()->endCellEdit();
  }
  // Without an open edit Tab is not the viewer's.
  EXPECT_FALSE(key(2));
  // No cell takes an edit: the walk comes back to its start and stops.
  informer_->editable.clear();
  folder()->selectRow(0, true);
  EXPECT_FALSE(folder()->editNextCell(GFolderViewer::kNextCell));
  EXPECT_EQ(informer_->edits.size() > 5u, true);
}

TEST_F(FolderRig, TabPostedToTheWindowMovesTheEdit) {
  show();
  informer_->editable = {1};
  informer_->setOption(GTreeInformer::kNoRename, true);
  tree()->selectEntry(docsEntry_, false, true);
  GTreeEntry* last = docsEntry_->lastChild();
  folder()->selectRow(2, true);
  ASSERT_TRUE(folder()->beginCellEdit(last, 1, 2));
  controller_->setFocusView(folder());
  postKey(VK_TAB);
  EXPECT_EQ(name(folder()->getEditEntry()), "a") << "Tab on the last cell wraps to the first row";
  EXPECT_TRUE(folder()->isEditing());
}

// Music's rows x and y have no data objects: their names are the entries' own.
TEST_F(FolderRig, APressOnTheSelectedNameRenamesInPlace) {
  show();
  tree()->selectEntry(music_, false, true);
  GTreeEntry* x = music_->firstChild();
  ASSERT_EQ(name(x), "x");
  auto editWindow = [&] {
    auto* edit = dynamic_cast<UTextEdit*>(folder()->getEditControl());
    return edit ? HWND(edit->getCell().getEditWindow()) : nullptr;
  };
  auto titlePoint = [&] {
    URect label;
    EXPECT_TRUE(folder()->getRowRect(folder()->rowIndexOf(x), label));
    return UPoint(label.right - 4, label.top + 8);
  };
  struct Case {
    const char* typed;
    UINT vk;
    const char* name;
  };
  const Case cases[] = {
      {"Ex", VK_RETURN, "Ex"},      // Return commits
      {"Other", VK_ESCAPE, "Ex"},  // Esc commits nothing
      {"", VK_RETURN, "Ex"},        // nor does an empty text
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.typed);
    folder()->selectRow(folder()->rowIndexOf(x), true);
    postClick(folder(), titlePoint());
    HWND edit = editWindow();
    ASSERT_NE(edit, nullptr) << "renaming started";
    EXPECT_EQ(folder()->getEditState(), GTreeViewerBase::kRenaming);
    EXPECT_EQ(folder()->getEditEntry(), x);
    SetWindowTextA(edit, k.typed);
    PostMessageA(edit, WM_KEYDOWN, k.vk, LPARAM(1 | (MapVirtualKeyA(k.vk, 0) << 16)));
    ASSERT_TRUE(window_test_support::pumpUntil(*controller_, [&] { return folder()->getEditControl() == nullptr; }, 500));
    EXPECT_EQ(name(x), k.name);
    EXPECT_EQ(folder()->getEditState(), GTreeViewerBase::kNotEditing);
  }
  // With renaming off the same press only selects (the whole label is then the drag handle: no
  // drags here, the system drag loop is not driven).
  informer_->setOption(GTreeInformer::kNoRename | GTreeInformer::kNoMoves, true);
  // The press is in the handle: its double-click wait ends on the scripted clock, started past it.
  clock_.ticks = GetTickCount() + 2000;
  folder()->selectRow(folder()->rowIndexOf(x), true);
  postClick(folder(), titlePoint());
  EXPECT_EQ(folder()->getEditControl(), nullptr);
  EXPECT_EQ(selectedNames(), std::vector<std::string>{"Ex"});
}

// From x's Size cell Tab reaches y's name cell, which the informer declines: renaming starts there
// unless it is off, when the walk goes on to y's Size cell.
TEST_F(FolderRig, ADeclinedNameCellInATabWalkRenames) {
  show();
  informer_->editable = {1};
  tree()->selectEntry(music_, false, true);
  GTreeEntry* x = music_->firstChild();
  GTreeEntry* y = x->nextSibling();
  struct Case {
    bool noRename;
    bool renaming;
    int32_t column;
  };
  const Case cases[] = {{false, true, 0}, {true, false, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.noRename ? "renaming off" : "renaming on");
    informer_->setOption(GTreeInformer::kNoRename, c.noRename);
    folder()->selectRow(0, true);
    ASSERT_TRUE(folder()->beginCellEdit(x, 1, 2));
    informer_->edits.clear();
    EXPECT_TRUE(key(2));
    ASSERT_FALSE(informer_->edits.empty());
    EXPECT_EQ(informer_->edits.front(), (std::pair<std::string, int>{"y", 0})) << "the name cell was offered";
    EXPECT_EQ(folder()->getEditEntry(), y);
    EXPECT_EQ(folder()->getEditColumn(), c.column);
    EXPECT_EQ(folder()->getEditControl() != nullptr, c.renaming);
    EXPECT_EQ(folder()->getEditState(), c.renaming ? GTreeViewerBase::kRenaming : GTreeViewerBase::kNotEditing);
    EXPECT_EQ(folder()->isEditing(), !c.renaming);
    folder()->endCellEdit();
    EXPECT_EQ(folder()->getEditControl(), nullptr);
  }
}

// A double click on a folder row opens it; with option 0x400 it presses the window default
// instead. Renaming and moves are off, so the whole label takes the press.
TEST_F(FolderRig, ADoubleClickOpensAFolderUnlessItPressesTheWindowDefault) {
  show();
  informer_->setOption(GTreeInformer::kNoRename | GTreeInformer::kNoMoves, true);
  for (bool pressesDefault : {false, true}) {
    SCOPED_TRACE(pressesDefault);
    tree()->selectEntry(tree_->getRoot(), false, true);
    ASSERT_EQ(folder()->getShownFolder(), tree_->getRoot());
    folder()->changeOptions(GTreeViewer::kDialogDefault, pressesDefault);
    URect label;
    ASSERT_TRUE(folder()->getRowRect(folder()->rowIndexOf(music_), label));
    // The double-click wait runs on the scripted clock from the press's own time.
    clock_.ticks = GetTickCount();
    postClick(folder(), UPoint(label.left + 4, label.top + 8), 3, nullptr, 2);
    EXPECT_EQ(tree()->getCurrentFolder(), pressesDefault ? tree_->getRoot() : music_);
    EXPECT_EQ(folder()->getEditControl(), nullptr);
  }
}

TEST_F(FolderRig, ReloadKeepsTheCurrentEntryTheFolderAndTheSelection) {
  struct Case {
    bool keyed;
    bool keepSelection;
    std::vector<std::string> order;  // the children after the reload
    const char* current;
    std::vector<std::string> selected;
  };
  // b current with b and c selected; the reload brings the children back in a new order.
  const Case cases[] = {
      {true, true, {"c", "a", "b"}, "b", {"b", "c"}},  // by key; the informer restores the selection
      {true, false, {"c", "a", "b"}, "b", {"b"}},      // by key; the current entry is selected
      {false, false, {"c", "a", "b"}, "a", {"a"}},     // without keys: the same row index (1)
  };
  show();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.keyed ? "keyed" : "by index") + (c.keepSelection ? " with selection" : ""));
    informer_->keyed = c.keyed;
    informer_->keepSelection = c.keepSelection;
    tree()->selectEntry(music_, false, true);
    tree()->selectEntry(docsEntry_, false, true);
    ASSERT_EQ(folder()->getShownFolder(), docsEntry_);
    folder()->addRowToSelection(1, true);
    folder()->addRowToSelection(2, false);
    ASSERT_EQ(name(folder()->getCurrent()), "b");
    std::vector<CmObject*> reordered;
    for (const std::string& n : c.order)
      for (CmObject* m : docsChildren_)
        if (static_cast<GModel*>(m)->getName().text() == n) reordered.push_back(m);
    informer_->children[docs_] = reordered;
    informer_->entryChanged(docsEntry_, true, true);
    EXPECT_EQ(tree_fixtures::childNames(*tree_, docsEntry_), c.order);
    EXPECT_EQ(folder()->getShownFolder(), docsEntry_) << "the folder stays shown";
    EXPECT_EQ(tree()->getCurrentFolder(), docsEntry_);
    ASSERT_NE(folder()->getCurrent(), nullptr);
    EXPECT_EQ(folder()->getCurrent()->getParentEntry(), docsEntry_) << "an entry of the reloaded folder";
    EXPECT_EQ(name(folder()->getCurrent()), c.current);
    EXPECT_EQ(selectedNames(), c.selected);
    informer_->children[docs_] = docsChildren_;
    informer_->entryChanged(docsEntry_, true, true);
  }
}

TEST_F(FolderRig, ADropOnTheEmptyAreaGoesIntoTheShownFolder) {
  show();
  tree()->selectEntry(music_, false, true);
  ASSERT_EQ(folder()->countRows(), 2);
  GModel* dropped = models_("dropped");
  auto* pack = new UDragPack(nullptr, nullptr, 0);
  pack->add(dropped);
  UPoint below(40, 100);  // under the two rows
  folder()->localToScreen(below);
  pack->enterDrag(panel_, nullptr);
  pack->moveTo(below);
  EXPECT_EQ(pack->getTarget(), folder());
  EXPECT_EQ(informer_->getDropTarget(), music_) << "the shown folder is highlighted";
  pack->dropAt(below);
  EXPECT_EQ(pack->getDropResult(), UDragPack::kCopied);
  pack->release();
  EXPECT_EQ(informer_->getDropTarget(), nullptr);
  ASSERT_EQ(music_->childCount(), 3);
  EXPECT_EQ(music_->lastChild()->getData(), dropped);
  EXPECT_EQ(folder()->countRows(), 3);

  // Over a folder row the row takes it.
  tree()->selectEntry(tree_->getRoot(), false, true);
  auto* second = new UDragPack(nullptr, nullptr, 0);
  second->add(models_("into music"));
  UPoint onMusic(40, folder()->rowTop(1) + 8);
  folder()->localToScreen(onMusic);
  second->enterDrag(panel_, nullptr);
  second->moveTo(onMusic);
  second->dropAt(onMusic);
  EXPECT_EQ(second->getDropResult(), UDragPack::kCopied);
  second->release();
  EXPECT_EQ(music_->childCount(), 4);

  // The folder viewer's own selection dragged onto a folder row moves, as one undo step.
  ASSERT_EQ(folder()->rowIndexOf(notes_), 2);
  folder()->selectRow(2, false);
  auto* move = new UDragPack(nullptr, folder(), 0);
  move->enterDrag(panel_, nullptr);
  move->moveTo(onMusic);
  move->dropAt(onMusic);
  EXPECT_EQ(move->getDropResult(), UDragPack::kMoved);
  move->release();
  EXPECT_EQ(notes_->getParentEntry(), music_);
  EXPECT_EQ(folder()->countRows(), 2);
  processor_->undo();
  FDependencies::instance()->flushDeferred(nullptr);
  EXPECT_EQ(notes_->getParentEntry(), tree_->getRoot()) << "one undo puts it back";
}

// A package from elsewhere holding an object and an entry of another tree: only the object goes
// in, the entry stays in its tree. (A package holding a selection brings that selection's items.)
TEST_F(FolderRig, ADropFromElsewhereInsertsObjectsNotEntriesOrSelections) {
  show();
  tree()->selectEntry(docsEntry_, false, true);
  folder()->addRowToSelection(0, true);
  GTree other("other", nullptr, 0);
  GTreeEntry* stranger = other.addNamedEntry(other.getRoot(), "stranger", -1);
  GModel* object = models_("object");
  for (UView* over : {static_cast<UView*>(tree()), static_cast<UView*>(folder())}) {
    SCOPED_TRACE(over == tree() ? "on the tree viewer" : "on the folder viewer");
    const int before = music_->childCount();
    auto* pack = new UDragPack(nullptr, nullptr, 0);
    pack->add(object);
    pack->add(stranger);
    UPoint at(over == tree() ? 30 : 130, over == tree() ? tree()->rowTop(tree()->rowIndexOf(music_)) + 8 : 150);
    if (over == folder()) tree()->selectEntry(music_, false, true);
    over->localToScreen(at);
    pack->enterDrag(panel_, nullptr);
    pack->moveTo(at);
    pack->dropAt(at);
    EXPECT_EQ(pack->getDropResult(), UDragPack::kCopied);
    pack->release();
    ASSERT_EQ(music_->childCount(), before + 1);
    EXPECT_EQ(music_->lastChild()->getData(), object);
    EXPECT_EQ(stranger->getParentEntry(), other.getRoot()) << "the entry stays in its tree";
  }
}

TEST_F(FolderRig, SelectAllIsInterpretedForEveryRow) {
  show();
  tree()->selectEntry(docsEntry_, false, true);
  auto* action = new GAction("Edit", "Select All");
  FMessage message("Interpret");
  message.setObject("Action", action, false);
  EXPECT_EQ(folder()->notify(message), 1);
  EXPECT_EQ(selectedNames(), (std::vector<std::string>{"a", "b", "c"}));
  action->release();
}

TEST_F(FolderRig, TheTitleReadsViewingAndTheBackslashPath) {
  show();
  auto* title = place(new GFolderTitleView(URect(130, 205, 310, 225), folder()));
  CmText text;
  title->getTitle(text);
  EXPECT_STREQ(text.text(), "Viewing: ") << "no folder yet";
  tree()->selectEntry(music_, false, true);
  title->getTitle(text);
  EXPECT_STREQ(text.text(), "Viewing: root\\Music");
  tree()->selectEntry(docsEntry_, false, true);
  title->getTitle(text);
  EXPECT_STREQ(text.text(), "Viewing: root\\Docs");
  title->resetBounds();
  const URect& bounds = title->getBounds();
  EXPECT_EQ(bounds.left, 2);
  EXPECT_EQ(bounds.top, 2);
  EXPECT_EQ(bounds.right, 179);
  EXPECT_EQ(bounds.bottom, 18);
}

TEST_F(FolderRig, TheExplorerFillsItsRightSideWithTheFolderView) {
  auto* explorer = place(new GExplorerView(URect(0, 0, 301, 200), informer_, nullptr, 0.f, true));
  ASSERT_NE(explorer->getFolderView(), nullptr);
  ASSERT_NE(explorer->getTitleView(), nullptr);
  EXPECT_EQ(explorer->getFolderView()->getParent(), explorer->getPane());
  EXPECT_EQ(explorer->getFolderView()->getFrameRect().top, 20);
  GFolderViewer* viewer = explorer->getFolderView()->getFolderViewer();
  ASSERT_NE(viewer, nullptr);
  EXPECT_EQ(viewer->getTreeViewer(), explorer->getTreeView()->getViewer());
  explorer->getTreeView()->getViewer()->selectEntry(music_, false, true);
  EXPECT_EQ(viewer->getShownFolder(), music_);
  CmText text;
  explorer->getTitleView()->getTitle(text);
  EXPECT_STREQ(text.text(), "Viewing: root\\Music");
  std::unique_ptr<CmObject> copy(explorer->clone());
  EXPECT_NE(static_cast<GExplorerView*>(copy.get())->getFolderView(), nullptr);
  copy.reset();
}

}  // namespace folder_viewer_tests
