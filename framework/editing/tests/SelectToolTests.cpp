// The select tool over a viewer of rectangles in an open panel: presses on empty space and on
// objects with the modifier keys, clicks, drags and double clicks; the tools' options, cursors
// and edit-modifier helpers.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "framework/app/Action.h"
#include "framework/editing/EditModifiers.h"
#include "framework/editing/Registration.h"
#include "framework/editing/Tool.h"
#include "framework/editing/tests/RectViewer.h"
#include "framework/io/Message.h"
#include "framework/views/Cursor.h"

namespace select_tool_tests {

using rect_viewer::RectViewerRig;

// Plays mouse presses with chosen modifier keys on a viewer of three rectangles and checks the
// resulting selection, the actions sent and whether a rubber band was applied. A press goes from
// pressWith() through the panel to the select tool; the viewer logs what it is told, and the
// recorder, set as the panel's controller, turns actions into text. A table runs the combinations
// of keys, target, drag and double click, with a new rig for each row. The remaining tests cover
// tool options and cloning, the size tool's cursor, and the modifier sets with their fallback
// values.
constexpr int kShift = 1;
constexpr int kAlt = 2;
constexpr int kCtrl = 4;

// Three objects in a row; a point on each and one on empty space.
const std::vector<URect> kObjects = {URect(20, 20, 60, 60), URect(100, 20, 140, 60), URect(180, 20, 220, 60)};
// The centres of kObjects in the same order, so one index names an object and its point.
const UPoint kOn[] = {UPoint(40, 40), UPoint(120, 40), UPoint(200, 40)};
const UPoint kEmpty(300, 200);

// The rig with a select tool in the viewer and the panel's controller recording the actions
// sent to the window ("Edit/Open Object=1").
class SelectRig : public RectViewerRig {
 public:
  SelectRig() : RectViewerRig(kObjects) {
    registerFrameworkEditing();
    auto* tool = new GSelectTool;
    viewer->setTool(tool);
    tool->release();
    // Answers 1 for an action it has recorded, which counts as taken, and 0 for other messages.
    // The object is written as its index in the viewer, so that a row can state it as text.
    recorder.handler = [this](FMessage& message) {
      if (!message.isName("Interpret")) return 0;
      CmObject* object = message.getObject("Action");
      if (!object || !object->isKindOf("GAction")) return 0;
      auto* action = static_cast<GAction*>(object);
      std::string text = std::string(action->getCategory().text()) + "/" + action->getName().text();
      if (CmObject* target = action->getObject("Object")) text += " Object=" + std::to_string(viewer->indexOf(target));
      actions.push_back(text);
      return 1;
    };
    panel->setController(&recorder);
    // A double click's wait for a second press ends when the clock passes the system's time.
    clock.advancePerRead = 1;
  }
  // The recorder is a member of this class and is destroyed before the base part that holds the
  // panel, so the panel must let go of it first.
  ~SelectRig() { panel->setController(nullptr); }

  // A press with the keys held: a click (released at once) or a drag away from the point
  // (released late, so that it outlasts a double click's wait); double: a second press waits.
  bool pressWith(int modifiers, const UPoint& at, bool drag, bool doubleClick, const UPoint& to) {
    hold(modifiers);
    if (doubleClick) {
      MSG pending;
      // A press left over in the thread's queue would pass for the second one, so the queue is
      // emptied of them. The new press is then posted, not sent, so that it waits in the queue
      // until someone looks for it.
      while (PeekMessageA(&pending, nullptr, WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_REMOVE)) {
      }
      PostMessageA(panel->getNativeWindow(), WM_LBUTTONDOWN, MK_LBUTTON, 0);
    }
    const UPoint away = screen(to);
    // Turn 0 leaves the cursor on the pressed point, so the press begins on its target and the
    // movement comes afterwards. The target point is converted first, because the fake system's
    // cursor is in screen coordinates.
    const bool answer = press(at, drag ? 1500 : 1, [drag, away](uint32_t turn, window_test_support::FakeSystem& s) {
      if (drag && turn >= 1) s.cursor = away;
    });
    hold(0);
    return answer;
  }

  window_test_support::Recorder recorder;
  std::vector<std::string> actions;
};

struct Row {
  const char* name;
  int modifiers;
  int object;  // pressed on, -1 empty space
  bool drag;
  bool doubleClick;
  // Indexes into kObjects, as in after.
  std::vector<int> before;
  std::vector<int> after;
  std::vector<std::string> actions;
  bool band;  // a rubber band was tracked and applied
  // From object 1 at (120, 40) the default makes a band of x 120 to 230 and y 40 to 70, which
  // meets objects 1 and 2.
  UPoint to = UPoint(230, 70);  // where a drag goes
};

TEST(SelectTool, PressesByKeysObjectsClicksDragsAndDoubleClicks) {
  // The bands from empty space run from (300, 200) to (110, 30): they meet object 1, which ends at
  // x 140, and object 2, but not object 0, which ends at x 60. With Ctrl and {0, 1} selected,
  // object 1 is therefore taken out and object 2 added, which gives {0, 2}. A plain click on empty
  // space also expects a band to be applied, whereas a drag that starts on an object does so with
  // Shift alone.
  const std::vector<Row> rows = {
      {"empty space clears and bands", 0, -1, false, false, {0, 1}, {}, {}, true},
      {"empty space bands over two", 0, -1, true, false, {0}, {1, 2}, {}, true, UPoint(110, 30)},
      {"empty space with Shift keeps", kShift, -1, false, false, {0, 1}, {0, 1}, {}, true},
      {"empty space with Shift adds the band", kShift, -1, true, false, {0}, {0, 1, 2}, {}, true, UPoint(110, 30)},
      {"empty space with Ctrl keeps", kCtrl, -1, false, false, {0, 1}, {0, 1}, {}, true},
      {"empty space with Ctrl flips the band", kCtrl, -1, true, false, {0, 1}, {0, 2}, {}, true, UPoint(110, 30)},
      {"Shift click adds", kShift, 1, false, false, {0}, {0, 1}, {}, false},
      {"Shift click removes", kShift, 0, false, false, {0, 2}, {2}, {}, false},
      {"Shift drag bands from the object", kShift, 1, true, false, {0}, {0, 1, 2}, {}, true},
      {"Shift double click leaves only it and selects equal", kShift, 1, false, true, {0, 2}, {1},
       {"Edit/Select Equal Vertical"}, false},
      {"Ctrl click adds", kCtrl, 1, false, false, {0}, {0, 1}, {}, false},
      {"Ctrl click removes", kCtrl, 1, false, false, {0, 1}, {0}, {}, false},
      {"Ctrl drag from an unselected object drags it alone", kCtrl, 1, true, false, {0}, {1}, {}, false},
      {"Ctrl drag from a selected object drags them all", kCtrl, 1, true, false, {0, 1}, {0, 1}, {}, false},
      {"click selects only it", 0, 1, false, false, {0}, {1}, {}, false},
      {"click inside a multiple selection leaves only it", 0, 1, false, false, {0, 1, 2}, {1}, {}, false},
      {"drag inside a multiple selection drags them all", 0, 1, true, false, {0, 1, 2}, {0, 1, 2}, {}, false},
      {"drag from an unselected object drags it alone", 0, 2, true, false, {0, 1}, {2}, {}, false},
      {"double click opens the one object", 0, 1, false, true, {}, {1}, {"Edit/Open Object=1"}, false},
      {"double click in a multiple selection opens without an object", 0, 1, false, true, {0, 1},
       {0, 1}, {"Edit/Open"}, false},
      {"Alt click selects only it", kAlt, 1, false, false, {0, 2}, {1}, {}, false},
      {"Alt click on a selected one leaves only it", kAlt, 0, false, false, {0, 2}, {0}, {}, false},
      {"Alt drag from a selected object drags them all", kAlt, 0, true, false, {0, 2}, {0, 2}, {}, false},
      {"Shift and Ctrl click selects only it", kShift | kCtrl, 1, false, false, {0}, {1}, {}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SelectRig rig;
    rig.viewer->select(row.before);
    // Selecting the starting objects may write to the log too; cleared, its first entry is the one
    // from the press.
    rig.viewer->log.clear();
    const UPoint at = row.object < 0 ? kEmpty : kOn[row.object];
    EXPECT_TRUE(rig.pressWith(row.modifiers, at, row.drag, row.doubleClick, row.to));
    EXPECT_EQ(rig.viewer->selected(), row.after);
    EXPECT_EQ(rig.actions, row.actions);
    EXPECT_EQ(!rig.viewer->applied.empty(), row.band) << "the band went to the viewer to apply";
    // Stops the row here, since front() and back() on an empty vector are undefined.
    ASSERT_FALSE(rig.viewer->log.empty());
    EXPECT_EQ(rig.viewer->log.front(), "current " + std::to_string(row.object) + " click");
    EXPECT_EQ(rig.viewer->log.back(), "ManipulatorFinished");
  }
}

TEST(SelectTool, ADoubleClickNobodyTakesIsNotApplied) {
  SelectRig rig;
  // Replaces the recording handler with one that refuses every message. The pressed object must
  // stay selected even though nobody opened it.
  rig.recorder.handler = [](FMessage&) { return 0; };
  rig.pressWith(0, kOn[2], false, true, kOn[2]);
  EXPECT_EQ(rig.viewer->selected(), std::vector<int>{2});
}

TEST(SelectTool, WithoutATargetSelectionNothingIsMade) {
  GSelectTool tool;
  EXPECT_EQ(tool.createManipulator(nullptr, UPoint(1, 1)), nullptr);
  GSizeTool size(nullptr, 5);
  EXPECT_EQ(size.createManipulator(nullptr, UPoint(1, 1)), nullptr);
}

// A tool with options that records what its target is told.
TEST(Tools, TheFirstOptionIsCurrentAndChangesReachTheTarget) {
  RectViewerRig rig(kObjects);
  auto* tool = new GDrawTool;
  EXPECT_EQ(tool->getOptionIndex(), -1);
  // Adding to a tool without options makes the new one current; adding the second leaves that
  // choice alone.
  tool->addOption("fine", 7, nullptr, nullptr);
  tool->addOption("broad", 9, nullptr, nullptr);
  EXPECT_EQ(tool->getOptionTag(), 7) << "the first option added";
  // Name and tag must belong to the same option: "broad" exists and so does tag 7, but not
  // together.
  EXPECT_TRUE(tool->hasOption("broad", 9));
  EXPECT_FALSE(tool->hasOption("broad", 7));
  rig.viewer->setTool(tool);
  EXPECT_EQ(rig.viewer->configured, std::vector<int64_t>{7}) << "told when it became the target";
  tool->setOptionByIndex(1);
  // An index beyond the two options is ignored: the target hears nothing more and index 1 stays
  // current.
  tool->setOptionByIndex(5);  // no option there
  EXPECT_EQ(rig.viewer->configured, (std::vector<int64_t>{7, 9}));
  EXPECT_EQ(tool->getOptionIndex(), 1);
  // Leaves the tool with no current option, though both remain in its list, as the copy's count of
  // 2 shows.
  tool->setOption(-1);
  EXPECT_EQ(tool->getIcon(), nullptr);
  EXPECT_EQ(tool->getOptionIndex(), -1);
  auto* copy = static_cast<GTool*>(tool->clone());
  EXPECT_EQ(copy->getOptions().getCount(), 2);
  EXPECT_NE(copy->getOptionAt(0), tool->getOptionAt(0)) << "options of its own";
  EXPECT_EQ(copy->getTarget(), nullptr);
  EXPECT_EQ(copy->getFlags(), tool->getFlags());
  copy->release();
  // The viewer gives up the tool before the test releases its own reference.
  rig.viewer->setTool(nullptr);
  tool->release();
}

TEST(Tools, TheSizeToolShowsTheEdgeCursorOnlyWhereOneEdgeMoves) {
  RectViewerRig rig(kObjects);
  UCursor* arrow = getResourceCursor(0);
  UCursor* edge = getResourceCursor(7);
  struct Case {
    // Bits for the edges that may move: 1 left, 2 top, 4 right, 8 bottom. The half of the object
    // under the point picks between opposite edges: with mask 5 on object 0 (x 20 to 60), x 25
    // picks left and x 55 picks right, one edge either way. Mask 15 at (25, 25) picks left and top
    // together, so the arrow is expected.
    int mask;
    UPoint point;
    bool edgeCursor;
  };
  const Case cases[] = {
      {5, UPoint(25, 40), true},     // left half of object 0
      {5, UPoint(55, 40), true},     // right half
      {15, UPoint(25, 25), false},   // two edges always combine
      {15, UPoint(55, 55), false},
      {1, UPoint(55, 55), true},     // a single edge wherever
      {10, UPoint(40, 25), true},    // top half
      {3, UPoint(40, 25), false},    // left and top
      {5, kEmpty, false},            // no object
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    auto* tool = new GSizeTool(nullptr, c.mask);
    rig.viewer->setTool(tool);
    UCursor* shown = tool->getCursor(c.point);
    EXPECT_EQ(shown, c.edgeCursor ? edge : arrow);
    // getCursor() hands over a reference, which is given back for each case; the two cursors to
    // compare with are released after the loop.
    if (shown) shown->release();
    rig.viewer->setTool(nullptr);
    tool->release();
  }
  arrow->release();
  edge->release();
}

TEST(Tools, TheSelectToolsModifierHelpersFallBackWithoutSets) {
  GEditModifierPool& pool = GEditModifierPool::get();
  // The fallback values can be seen only while this set does not exist, so they must be read
  // before registerDragModifiers() below creates it.
  ASSERT_EQ(pool.findSet("Drag & Drop"), nullptr);
  EXPECT_EQ(dragCopyKeys(), 2);
  EXPECT_EQ(dragSharedCopyKeys(), 3);
  EXPECT_EQ(dragConstraintKeys(), 4);
  EXPECT_FALSE(isSelectToolModifierHeld("Toggle"));
  // The arguments are the keys for copy, shared copy and constraint, in that order, and they
  // replace the fallbacks 2, 3 and 4.
  EXPECT_TRUE(registerDragModifiers(4, 5, 1));
  EXPECT_EQ(dragCopyKeys(), 4);
  EXPECT_EQ(dragSharedCopyKeys(), 5);
  EXPECT_EQ(dragConstraintKeys(), 1);
  setSelectToolModifier("Toggle", kShift);
  ASSERT_NE(pool.findSet(selectToolModifierSetName()), nullptr);
  EXPECT_EQ(pool.getModifiers("Select Tool", "Toggle"), kShift);
  auto controller = window_test_support::makeController();
  controller->setModifiers(kShift);
  EXPECT_TRUE(isSelectToolModifierHeld("Toggle"));
  // Shift and Ctrl give 1 | 4 = 5, which contains the registered 1 but does not equal it.
  controller->setModifiers(kShift | kCtrl);
  EXPECT_FALSE(isSelectToolModifierHeld("Toggle")) << "exactly the keys";
  EXPECT_FALSE(isSelectToolModifierHeld("Unknown"));
  controller.reset();
  URect frame;
  toolButtonFrame(nullptr, frame);
  EXPECT_EQ(frame.getWidth(), 30);
  EXPECT_EQ(frame.getHeight(), 30);
  // The frame keeps the full width of 24 and takes 83 / 4 = 20 for its height; without a bitmap it
  // was 30 by 30.
  UBitmap* strip = UBitmap::createDibSection(24, 83);
  toolButtonFrame(strip, frame);
  EXPECT_EQ(frame.getWidth(), 24);
  EXPECT_EQ(frame.getHeight(), 20) << "a quarter, rounded down";
  strip->release();
}

}  // namespace select_tool_tests
