// Tree viewer interaction in a shown window under posted input: the key table with Shift ranges,
// expander presses, renaming from the title, the edit commands with their undo steps, and the
// drop target search.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/app/Action.h"
#include "framework/app/ActionProcessor.h"
#include "framework/controls/TextEdit.h"
#include "framework/controls/tests/PressRig.h"
#include "framework/editing/DropTarget.h"
#include "framework/io/Message.h"
#include "framework/lists/Selection.h"
#include "framework/lists/Tree.h"
#include "framework/lists/TreeInformer.h"
#include "framework/lists/TreeViewer.h"
#include "framework/lists/tests/ExpandRig.h"

namespace tree_interaction_tests {

// root - A (A1, A2) - B - C; A1 is a folder without children, A2, B and C are leaves.
class TreeInput : public control_rig::Rig {
 protected:
  void SetUp() override {
    control_rig::Rig::SetUp();
    processor_ = new GActionProcessor;
    // Installed globally so that the edit commands record their steps here, where undoSteps counts
    // them; TearDown has to take it out again.
    GUndoSettings::get().defaultActionProcessor = processor_;
    tree_ = new GTree("root", nullptr, 0);
    informer_ = new GTreeInformer(tree_, 0);
    GTreeEntry* root = tree_->getRoot();
    a_ = tree_->addNamedEntry(root, "A", -1);
    a1_ = tree_->addNamedEntry(a_, "A1", -1);
    a2_ = tree_->addNamedEntry(a_, "A2", -1);
    b_ = tree_->addNamedEntry(root, "B", -1);
    c_ = tree_->addNamedEntry(root, "C", -1);
    // Named entries start out as folders, so the leaves are told apart by clearing the flag. The
    // drop tests rely on it: A2 must not take a drop itself.
    for (GTreeEntry* leaf : {a2_, b_, c_}) leaf->setFlag(GTreeEntry::kFolder, false);
  }
  // The default processor is set to null before the release, so that the global setting is not
  // left pointing at an object that is gone. The rig, set up first, is torn down last.
  void TearDown() override {
    informer_->release();
    tree_->release();
    GUndoSettings::get().defaultActionProcessor = nullptr;
    processor_->release();
    control_rig::Rig::TearDown();
  }
  // A focused viewer in a 200 x 150 holder.
  GTreeViewer* shownViewer(int32_t flags) {
    auto* holder = place(new UView(URect(10, 10, 210, 160), nullptr));
    auto* viewer = new GTreeViewer(URect(0, 0, 200, 150), informer_, flags);
    holder->addSubView(viewer);
    settle();
    controller_->setFocusView(viewer);
    settle();
    return viewer;
  }
  void settle() {
    for (int i = 0; i < 10; ++i) controller_->processNextMessage();
  }
  // Arrows, Home, End and the page keys come as extended keys; the keypad's without Num Lock
  // come with the same virtual keys, not extended.
  void key(UINT vk, int modifiers = 0, bool keypad = false) {
    // WM_KEYDOWN carries no modifiers, so they are scripted on the rig's clock for the run of this
    // one key and cleared afterwards, or the next key would count as shifted too.
    clock_.modifiers = modifiers;
    // VK_PRIOR to VK_DOWN is one unbroken range: the page keys, End, Home and the four arrows. In
    // the message word the low bits hold the repeat count 1, bits 16 to 23 the scan code, and bit
    // 24 marks an extended key. VK_DOWN has scan code 0x50, so it is posted with 0x1500001, from
    // the keypad with 0x500001.
    const bool extended = !keypad && vk >= VK_PRIOR && vk <= VK_DOWN;
    postAndRun(WM_KEYDOWN, vk, LPARAM(1 | (MapVirtualKeyA(vk, 0) << 16) | (extended ? 1 << 24 : 0)));
    clock_.modifiers = 0;
  }
  std::string name(GTreeEntry* entry) const { return entry ? tree_->getEntryName(entry) : "-"; }
  // Titles come in the order of the selection, not of the rows, so a range grown upwards from A
  // reads A,root.
  std::string selected(GTreeViewer* viewer) const {
    std::string out;
    GTreeSelection* selection = viewer->getSelection();
    for (int i = 0; i < selection->getCount(); ++i)
      out += (out.empty() ? "" : ",") + name(static_cast<GTreeEntry*>(selection->at(i)));
    return out;
  }
  // CanInterpret only asks whether the command applies, Interpret runs it. The answer is what
  // notify returns, 0 where the command does not apply.
  int command(GTreeViewer* viewer, const char* what, bool execute) {
    FMessage message(execute ? "Interpret" : "CanInterpret");
    message.setObject("Action", new GAction("Edit", what), true);
    return viewer->notify(message);
  }
  int undoSteps() { return processor_->getUndoList().getCount(); }
  // The point inside a row's title.
  UPoint titlePoint(GTreeViewer* viewer, GTreeEntry* entry) {
    // Measured from the right edge of the row's rectangle, which ends with the title, so the point
    // has to be worked out again when the title changes its length.
    GTreeViewer::Row row;
    row.entry = entry;
    URect rect;
    EXPECT_TRUE(viewer->getRowRect(row, rect));
    return UPoint(rect.right - 4, rect.top + 8);
  }
  HWND editWindow(GTreeViewer* viewer) {
    auto* edit = dynamic_cast<UTextEdit*>(viewer->getEditControl());
    return edit ? HWND(edit->getCell().getEditWindow()) : nullptr;
  }
  void postToEdit(HWND window, UINT vk) {
    PostMessageA(window, WM_KEYDOWN, vk, LPARAM(1 | (MapVirtualKeyA(vk, 0) << 16)));
  }

  GActionProcessor* processor_ = nullptr;
  GTree* tree_ = nullptr;
  GTreeInformer* informer_ = nullptr;
  GTreeEntry *a_ = nullptr, *a1_ = nullptr, *a2_ = nullptr, *b_ = nullptr, *c_ = nullptr;
};

TEST_F(TreeInput, TheKeyTable) {
  GTreeViewer* viewer = shownViewer(0);
  struct Case {
    const char* start;
    bool expandA;
    UINT vk;
    const char* current;
    bool aExpanded;
  };
  // With A expanded the rows are root, A, A1, A2, B, C; collapsed, A1 and A2 drop out. So Up from
  // B reaches A2 only when A is open. The whole tree fits into the viewer, which is why one page
  // key goes from end to end.
  const Case cases[] = {
      {"root", false, VK_DOWN, "A", false},
      {"C", false, VK_UP, "B", false},
      {"B", true, VK_UP, "A2", true},
      {"B", false, VK_HOME, "root", false},
      {"A", false, VK_END, "C", false},
      {"A", false, VK_RIGHT, "A", true},    // a collapsed entry with children expands
      {"A", true, VK_RIGHT, "A1", true},    // an expanded one moves down
      {"A2", true, VK_RIGHT, "B", true},    // a leaf moves down
      {"A", true, VK_LEFT, "A", false},     // an expanded entry collapses
      {"A1", true, VK_LEFT, "A", true},     // a collapsed one selects its parent
      {"root", true, VK_NEXT, "C", true},   // a page stops at the last row
      {"C", true, VK_PRIOR, "root", true},  // and at the first
  };
  for (bool keypad : {false, true})
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.start) + " key " + std::to_string(k.vk) + (keypad ? " from the keypad" : ""));
    tree_->setExpanded(a_, k.expandA);
    GTreeEntry* start = nullptr;
    for (GTreeEntry* e : {tree_->getRoot(), a_, a1_, a2_, b_, c_})
      if (name(e) == k.start) start = e;
    viewer->selectEntry(start, false, false);
    // Set a second time so that the case starts from expandA, whatever selecting did to the
    // branch; fitSize then lays out the rows before the key arrives.
    tree_->setExpanded(a_, k.expandA);
    viewer->fitSize(true, true);
    key(k.vk, 0, keypad);
    EXPECT_EQ(name(viewer->getCurrent()), k.current);
    EXPECT_EQ(selected(viewer), k.current);
    EXPECT_EQ(a_->isExpanded(), k.aExpanded);
  }
}

TEST_F(TreeInput, ShiftArrowsMoveTheRangeEndInMultiSelect) {
  GTreeViewer* viewer = shownViewer(GTreeViewer::kMultiSelect);
  viewer->selectEntry(a_, false, false);
  struct Step {
    UINT vk;
    const char* selection;
  };
  // A is the fixed end of the range and stands first in each selection. The moving end goes B, C,
  // C, B, A and then root above it.
  const Step steps[] = {
      {VK_DOWN, "A,B"}, {VK_DOWN, "A,B,C"}, {VK_DOWN, "A,B,C"},  // the last row stops it
      {VK_UP, "A,B"},   {VK_UP, "A"},       {VK_UP, "A,root"},   // past the other end it grows up
  };
  for (const Step& s : steps) {
    key(s.vk, UKeyCode::kShift);
    EXPECT_EQ(selected(viewer), s.selection);
  }
  EXPECT_EQ(name(viewer->getCurrent()), "A") << "the range keeps the current entry";
  // The arrow starts from the current entry, not from the moving end: that is root by now, and one
  // row down from there would be A.
  key(VK_DOWN);
  EXPECT_EQ(selected(viewer), "B") << "a plain arrow selects one row";
}

// Shift asks for a range, which single select does not have, so the key must not fall through to a
// plain Down: that would select B.
TEST_F(TreeInput, ShiftArrowsInSingleSelectAreNotHandled) {
  GTreeViewer* viewer = shownViewer(0);
  viewer->selectEntry(a_, false, false);
  key(VK_DOWN, UKeyCode::kShift);
  EXPECT_EQ(selected(viewer), "A");
}

TEST_F(TreeInput, OptionAllExpandedLeftDoesNotCollapse) {
  GTreeViewer* viewer = shownViewer(GTreeViewer::kAllExpanded);
  viewer->selectEntry(a_, false, false);
  ASSERT_TRUE(a_->isExpanded());
  key(VK_LEFT);
  EXPECT_TRUE(a_->isExpanded());
  EXPECT_EQ(name(viewer->getCurrent()), "root") << "Left goes to the parent instead";
}

TEST_F(TreeInput, CollapsingTheCurrentEntrysBranchMakesTheBranchCurrent) {
  GTreeViewer* viewer = shownViewer(0);
  viewer->selectEntry(a2_, false, false);
  ASSERT_TRUE(a_->isExpanded());
  const int32_t row = viewer->rowIndexOf(a_);
  // A sits at depth 1. Only the root row is above it, so its expander stays at the same place when
  // A opens or closes, and box can be used again below.
  const URect box = GTreeViewer::expanderRect(viewer->depthX(1), viewer->rowTop(row));
  postClick(viewer, UPoint(box.left + 4, box.top + 4));
  EXPECT_FALSE(a_->isExpanded());
  EXPECT_EQ(name(viewer->getCurrent()), "A");
  EXPECT_EQ(selected(viewer), "A");

  // Collapsing a branch that does not hold the current entry leaves the selection.
  tree_->setExpanded(a_, true);
  viewer->selectEntry(b_, false, false);
  postClick(viewer, UPoint(box.left + 4, box.top + 4));
  EXPECT_FALSE(a_->isExpanded());
  EXPECT_EQ(selected(viewer), "B");
}

TEST_F(TreeInput, RenamingFromTheTitle) {
  GTreeViewer* viewer = shownViewer(0);
  struct Case {
    const char* typed;
    UINT vk;
    const char* name;
  };
  const Case cases[] = {
      {"Bee", VK_RETURN, "Bee"},  // Return commits
      {"Other", VK_ESCAPE, "Bee"},  // Esc commits nothing
      {"", VK_RETURN, "Bee"},       // nor does an empty text
  };
  // The cases build on each other: the name Bee from the first one is what Esc and the empty text
  // have to leave in place.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.typed);
    viewer->selectEntry(b_, false, false);
    postClick(viewer, titlePoint(viewer, b_));  // a press on the selected entry's title
    HWND edit = editWindow(viewer);
    ASSERT_NE(edit, nullptr) << "renaming started";
    EXPECT_EQ(viewer->getEditState(), GTreeViewer::kRenaming);
    SetWindowTextA(edit, k.typed);
    postToEdit(edit, k.vk);
    // The key was only posted, so the loop has to run until the control is gone; the name is read
    // after that. An ASSERT, because a control left open would upset the next case.
    ASSERT_TRUE(window_test_support::pumpUntil(*controller_, [&] { return viewer->getEditControl() == nullptr; }, 500));
    EXPECT_EQ(name(b_), k.name);
    EXPECT_EQ(viewer->getEditState(), GTreeViewer::kNotEditing);
  }
}

TEST_F(TreeInput, APressOnAnUnselectedTitleOrBesideTheLabelDoesNotRename) {
  GTreeViewer* viewer = shownViewer(0);
  viewer->selectEntry(c_, false, false);
  // The double-click wait ends at the press message's time plus the double-click time on the
  // scripted clock: start the clock past it, so a single press is never taken for a double one.
  clock_.ticks = GetTickCount() + 2000;
  postClick(viewer, titlePoint(viewer, b_));
  EXPECT_EQ(viewer->getEditControl(), nullptr);
  EXPECT_EQ(selected(viewer), "B");
  clock_.ticks = GetTickCount() + 2000;
  // B is selected by the first press, so only the position keeps this one from renaming: x 190 is
  // right of the short title yet still in B's row.
  postClick(viewer, UPoint(190, viewer->rowTop(viewer->rowIndexOf(b_)) + 8));
  EXPECT_EQ(viewer->getEditControl(), nullptr);
}

TEST_F(TreeInput, SelectAllAnswersZeroInSingleSelectAndTwoInMulti) {
  struct Case {
    int32_t flags;
    int test, run;
    const char* selection;
  };
  // Running answers 0 when refused and 2 when the rows are selected. The expected list has no A1
  // and A2 because A is collapsed and its children have no rows.
  const Case cases[] = {{0, 0, 0, "B"}, {GTreeViewer::kMultiSelect, 1, 2, "root,A,B,C"}};
  for (const Case& k : cases) {
    GTreeViewer* viewer = shownViewer(k.flags);
    viewer->selectEntry(b_, false, false);
    EXPECT_EQ(command(viewer, "Select All", false), k.test);
    EXPECT_EQ(command(viewer, "Select All", true), k.run);
    EXPECT_EQ(selected(viewer), k.selection);
    EXPECT_EQ(command(viewer, "Select None", true), 1);
    EXPECT_EQ(selected(viewer), "");
    EXPECT_EQ(command(viewer, "Select None", false), 0);
  }
}

TEST_F(TreeInput, DeletingTheLastTwoRowsSelectsTheNewLastRowInOneUndoStep) {
  GTreeViewer* viewer = shownViewer(GTreeViewer::kMultiSelect);
  viewer->selectEntry(b_, false, false);
  key(VK_DOWN, UKeyCode::kShift);
  ASSERT_EQ(selected(viewer), "B,C");
  EXPECT_EQ(command(viewer, "Delete", false), 1);
  EXPECT_EQ(command(viewer, "Delete", true), 1);
  EXPECT_EQ(tree_->getRoot()->childCount(), 1);
  EXPECT_EQ(selected(viewer), "A") << "the new last row";
  EXPECT_EQ(undoSteps(), 1);
  processor_->undo();
  EXPECT_EQ(tree_->getRoot()->childCount(), 3) << "one undo brings both back";

  viewer->selectAll(false);
  EXPECT_EQ(command(viewer, "Delete", false), 0) << "nothing selected";
  EXPECT_EQ(command(viewer, "Delete", true), 0);
}

TEST_F(TreeInput, MoveAndInsertByDropAreOneUndoStepEach) {
  GTreeViewer* viewer = shownViewer(GTreeViewer::kMultiSelect);
  viewer->selectEntry(b_, false, false);
  key(VK_DOWN, UKeyCode::kShift);
  ASSERT_EQ(selected(viewer), "B,C");
  const UPoint overA(viewer->depthX(1) + 30, viewer->rowTop(viewer->rowIndexOf(a_)) + 8);

  // A pack whose source is this viewer and that holds no object of its own stands for the viewer's
  // selection, so dropping it moves B and C. The pack without a source view further down brings
  // new objects instead, and these are inserted.
  auto* own = new UDragPack(nullptr, viewer, 0);
  EXPECT_TRUE(viewer->dragOver(overA, own));
  EXPECT_EQ(viewer->drop(overA, own), 1);
  own->release();
  EXPECT_EQ(b_->getParentEntry(), a_);
  EXPECT_EQ(c_->getParentEntry(), a_);
  EXPECT_EQ(undoSteps(), 1);
  EXPECT_EQ(informer_->getDropTarget(), nullptr) << "the highlight is gone";
  processor_->undo();
  EXPECT_EQ(b_->getParentEntry(), tree_->getRoot());
  EXPECT_EQ(c_->getParentEntry(), tree_->getRoot());

  auto* one = new GModel("x");
  auto* two = new GModel("y");
  auto* foreign = new UDragPack(one, nullptr, 0);
  foreign->add(two);
  // overA still points at A, as just the root row lies above it. The undo has returned B and C, so
  // before is 2 and the drop makes it 4.
  const int before = a_->childCount();
  EXPECT_EQ(viewer->drop(overA, foreign), 2);
  foreign->release();
  one->release();
  two->release();
  EXPECT_EQ(a_->childCount(), before + 2);
  EXPECT_EQ(undoSteps(), 1) << "the undone move was dropped; the insert is one step";
  processor_->undo();
  EXPECT_EQ(a_->childCount(), before);
}

TEST_F(TreeInput, OverALeafTheUpwardSearchHighlightsItsFolderButNotWithTheFlag) {
  struct Case {
    int32_t flags;
    bool accepted;
    bool highlightA;
  };
  // A2 is no folder, so a drop there is only possible if the search goes up to A; kNoUpwardDrop
  // stops it and the drag is refused.
  const Case cases[] = {{0, true, true}, {GTreeViewer::kNoUpwardDrop, false, false}};
  for (const Case& k : cases) {
    GTreeViewer* viewer = shownViewer(k.flags);
    tree_->setExpanded(a_, true);
    viewer->fitSize(true, true);
    auto* model = new GModel("m");
    auto* pack = new UDragPack(model, nullptr, 0);
    const UPoint overA2(viewer->depthX(2) + 30, viewer->rowTop(viewer->rowIndexOf(a2_)) + 8);
    EXPECT_EQ(viewer->dragOver(overA2, pack), k.accepted);
    EXPECT_EQ(informer_->getDropTarget() == a_, k.highlightA);
    // The drop target is kept in the informer, which the next viewer shares, so leaving has to
    // clear it before the next case.
    viewer->dragLeave(overA2, pack);
    EXPECT_EQ(informer_->getDropTarget(), nullptr);
    pack->release();
    model->release();
    viewer->getParent()->removeSubView(viewer);
  }
}

TEST_F(TreeInput, TypeAheadSelectsByTitle) {
  GTreeViewer* viewer = shownViewer(GTreeViewer::kTypeAhead);
  viewer->selectEntry(a_, false, false);
  key('C');
  EXPECT_EQ(name(viewer->getCurrent()), "C");
}

// Wine types no digit for the keypad's digit keys, so the digit case is told to the viewer
// directly: a keypad key that typed a digit (Num Lock on) does not navigate.
TEST_F(TreeInput, KeypadKeysThatTypeADigitDoNotNavigate) {
  GTreeViewer* viewer = shownViewer(0);
  viewer->selectEntry(a_, false, false);
  // Codes 24 to 33 get the digits 0 to 9 in turn, so code 26 carries '2'. The answer false means
  // the key was not handled, and the current entry stays put.
  for (uint8_t code = 24; code <= 33; ++code) {
    EXPECT_FALSE(viewer->onKeyDown(UKeyCode(char('0' + code - 24), code, 0))) << int(code);
    EXPECT_EQ(name(viewer->getCurrent()), "A") << int(code);
  }
  EXPECT_TRUE(viewer->onKeyDown(UKeyCode(0, 26, 0))) << "without a digit it is Down";
  EXPECT_EQ(name(viewer->getCurrent()), "B");
  key(VK_DOWN, UKeyCode::kShift, true);
  EXPECT_EQ(selected(viewer), "B") << "Shift ranges need multi-select, from the keypad too";
}

TEST_F(TreeInput, KeypadShiftArrowsMoveTheRangeEndInMultiSelect) {
  GTreeViewer* viewer = shownViewer(GTreeViewer::kMultiSelect);
  viewer->selectEntry(a_, false, false);
  key(VK_DOWN, UKeyCode::kShift, true);
  key(VK_DOWN, UKeyCode::kShift, true);
  EXPECT_EQ(selected(viewer), "A,B,C");
  key(VK_UP, UKeyCode::kShift, true);
  EXPECT_EQ(selected(viewer), "A,B");
}

TEST_F(TreeInput, RenameAndDragSwitchesSetTheInformersOptions) {
  GTreeViewer* viewer = shownViewer(0);
  struct Case {
    void (GTreeViewer::*set)(bool);
    bool (GTreeViewer::*get)() const;
    int32_t bit;
  };
  // The bits mean the opposite of the setters: switching off sets kNoRename or kNoMoves, switching
  // on clears it.
  const Case cases[] = {{&GTreeViewer::setRenameEnabled, &GTreeViewer::isRenameEnabled, GTreeInformer::kNoRename},
                        {&GTreeViewer::setDragEnabled, &GTreeViewer::isDragEnabled, GTreeInformer::kNoMoves}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.bit);
    const int32_t other = informer_->getOptions() & ~k.bit;
    (viewer->*k.set)(false);
    EXPECT_FALSE((viewer->*k.get)());
    EXPECT_EQ(informer_->getOptions(), other | k.bit) << "only the one bit is set";
    (viewer->*k.set)(true);
    EXPECT_TRUE((viewer->*k.get)());
    EXPECT_EQ(informer_->getOptions(), other);
  }

  // A press on the selected entry's title renames only while renaming is enabled.
  viewer->setRenameEnabled(false);
  viewer->selectEntry(b_, false, false);
  clock_.ticks = GetTickCount() + 2000;
  postClick(viewer, titlePoint(viewer, b_));
  EXPECT_EQ(viewer->getEditControl(), nullptr);
  viewer->setRenameEnabled(true);
  clock_.ticks = GetTickCount() + 4000;
  postClick(viewer, titlePoint(viewer, b_));
  EXPECT_NE(editWindow(viewer), nullptr);
  viewer->setEditControl(nullptr);
}

// Rows: root 0, A 1, A1 2, A2 3, B 4, C 5; the rows end at y 102 of a 150 high viewer.
TEST_F(TreeInput, TheRubberBandFromEmptySpaceSelectsTheRowsItCrosses) {
  struct Case {
    const char* what;
    int32_t flags;
    int modifiers;
    GTreeEntry* before;       // selected before the press
    std::vector<int> path;    // rows the pointer visits in turn (-1: back below the rows)
    const char* selection;    // sorted
  };
  // The band picks rows of one depth: on the way up to A it also crosses A1 and A2, yet only A, B
  // and C of depth 1 are selected, and reaching A2 after B adds nothing. Entries kept by Ctrl are
  // exempt, so A2 stays.
  const Case cases[] = {
      {"up to B", GTreeViewer::kMultiSelect | GTreeViewer::kRubberSelect, 0, nullptr, {5, 4}, "B,C"},
      {"A2 has another depth", GTreeViewer::kMultiSelect | GTreeViewer::kRubberSelect, 0, nullptr, {4, 3}, "B,C"},
      {"up to A", GTreeViewer::kMultiSelect | GTreeViewer::kRubberSelect, 0, nullptr, {4, 1}, "A,B,C"},
      {"rows left again drop out", GTreeViewer::kMultiSelect | GTreeViewer::kRubberSelect, 0, nullptr, {1, 5}, "C"},
      {"back below the rows", GTreeViewer::kMultiSelect | GTreeViewer::kRubberSelect, 0, nullptr, {4, -1}, ""},
      {"a plain press empties first", GTreeViewer::kMultiSelect | GTreeViewer::kRubberSelect, 0, a2_, {5}, "C"},
      {"Ctrl keeps what was selected", GTreeViewer::kMultiSelect | GTreeViewer::kRubberSelect, UKeyCode::kCtrl,
       a2_, {4}, "A2,B,C"},
      {"single select follows the pointer", GTreeViewer::kRubberSelect, 0, nullptr, {5, 4, 1}, "A"},
      {"no band without the option", GTreeViewer::kMultiSelect, 0, nullptr, {4, 1}, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    GTreeViewer* viewer = shownViewer(k.flags);
    tree_->setExpanded(a_, true);
    viewer->fitSize(false, false);
    viewer->selectAll(false);
    if (k.before) viewer->selectEntry(k.before, false, false);
    const UPoint press(150, 130);
    // Six rows of 17 make 102, so the press at y 130 falls below the last row. If the layout
    // changes, the points in this test no longer fit, hence the ASSERT.
    ASSERT_EQ(viewer->rowTop(viewer->countRows()), 102);
    std::vector<UPoint> at;
    for (int row : k.path) at.push_back(screen(viewer, UPoint(140, row < 0 ? 120 : viewer->rowTop(row) + 8)));
    const uint32_t step = 5;
    URect all;
    viewer->getSizeRect(all);
    std::vector<uint32_t> during;  // read while the pointer rests at its last point
    clock_.modifiers = k.modifiers;
    // The button stays down for one step longer than there are points. With two points that is 15:
    // up to 4 the cursor rests at the press, from 5 it is on the first point, from 10 on the
    // second, and at 12 the pixels are read, after the viewer had time to follow.
    postClick(viewer, press, uint32_t(step * (at.size() + 1)), [&](uint32_t t, control_rig::RigClock& clock) {
      if (t >= step) clock.cursor = at[std::min(size_t(t / step - 1), at.size() - 1)];
      if (t == step * at.size() + 2) during = expand_rig::readPixels(viewer, all);
    });
    clock_.modifiers = 0;
    settle();
    const std::vector<uint32_t> after = expand_rig::readPixels(viewer, all);
    // The order matters: after holds what erasing the band left on screen, and the forced repaint
    // would wipe out leftover pixels if it came first.
    const std::vector<uint32_t> repainted = expand_rig::paintAndRead(panel_, viewer, [this] { settle(); });
    // The band spans x 140..150: its columns match a full repaint.
    int left = 0;
    // i modulo the width is the column, as the pixels come row by row. Columns 130 to 160 take in
    // the band with ten pixels to either side.
    for (size_t i = 0; i < after.size() && i < repainted.size(); ++i)
      left += i % size_t(all.getWidth()) >= 130 && i % size_t(all.getWidth()) <= 160 && after[i] != repainted[i];
    EXPECT_EQ(after.size(), repainted.size());
    EXPECT_EQ(left, 0) << "the band leaves no pixels behind";
    if (k.flags & GTreeViewer::kRubberSelect) {
      EXPECT_FALSE(during == after) << "the band was drawn";
    }
    std::vector<std::string> names;
    for (int i = 0; i < viewer->getSelection()->getCount(); ++i)
      names.push_back(name(static_cast<GTreeEntry*>(viewer->getSelection()->at(i))));
    // The selection order can follow the pointer's way, so the titles are sorted before they are
    // compared.
    std::sort(names.begin(), names.end());
    std::string joined;
    for (const std::string& n : names) joined += (joined.empty() ? "" : ",") + n;
    EXPECT_EQ(joined, k.selection);
    viewer->getParent()->removeSubView(viewer);
  }
}

}  // namespace tree_interaction_tests
