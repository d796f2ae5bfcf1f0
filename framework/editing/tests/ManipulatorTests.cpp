// Manipulators run by a viewer of rectangles in an open window, the mouse moved by a script at
// each turn of their loops: the rubber band's selection (Ctrl flips), Escape, sizing (the edge
// followed, the action sent), lines, the direct manipulator's axis and clamping, and copies.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/editing/ManipHooks.h"
#include "framework/editing/Manipulator.h"
#include "framework/editing/RubberBand.h"
#include "framework/editing/Selection.h"
#include "framework/editing/Tool.h"
#include "framework/editing/tests/RectViewer.h"
#include "framework/views/Cursor.h"

namespace manipulator_tests {

using rect_viewer::RectViewer;
using rect_viewer::RectViewerRig;
using rect_viewer::ScriptedTool;

// Three objects in a row and a fourth below the first.
const std::vector<URect> kRects = {URect(20, 20, 60, 60), URect(80, 20, 120, 60), URect(140, 20, 180, 60),
                                   URect(20, 100, 60, 140)};
// Contains the four objects with room to spare, so the size tests' drags stay inside it. The
// actions carry it as MaxSize.
const URect kLimit(0, 0, 400, 300);

// Each test gets a new rig, and so a new viewer with the four rectangles, no matter what the test
// before it selected or logged. Objects are named by their index in kRects.
class Manipulators : public ::testing::Test {
 protected:
  // Presses go to a tool that makes the manipulator with the maker.
  void useTool(ScriptedTool::Maker maker, int32_t kinds = 0) {
    // The tool starts with one reference, held here. It is released once the viewer has the tool,
    // so that the viewer's reference alone keeps it alive.
    auto* tool = new ScriptedTool(std::move(maker), kinds);
    viewer().setTool(tool);
    tool->release();
  }
  // Presses go to a tool of the framework.
  void useFrameworkTool(GTool* tool) {
    viewer().setTool(tool);
    tool->release();
  }
  void useSelectTool() { useFrameworkTool(new GSelectTool); }
  RectViewer& viewer() { return *rig.viewer; }
  // The phase-2 points the viewer was told, in order.
  std::vector<std::string> movedTo() const {
    // Phases 1 and 3, the begin and the end of a gesture, are left out, so the list holds just the
    // points given while the mouse moved.
    std::vector<std::string> out;
    for (const auto& step : rig.viewer->steps)
      if (step.phase == 2) out.push_back(rect_viewer::pointText(step.point));
    return out;
  }
  RectViewerRig rig{kRects};
};

// Rubber band ---------------------------------------------------------------------------------

struct BandCase {
  // The modifiers are bits: 1 is Shift and 4 is Ctrl. The lists hold object indices in ascending
  // order, as they are compared with the viewer's selection.
  int modifiers;
  std::vector<int> before;
  std::vector<int> after;
};

TEST_F(Manipulators, ABandAddsItsObjectsAndWithCtrlFlipsThemLeavingTheOthers) {
  // The band from (10,10) to (150,50) covers objects 0 and 1 in part and just reaches into object
  // 2, which starts at x 140, so touching an object is enough. Object 3 starts at y 100 and stays
  // outside. In the third case the flip turns 0 and 1 off and 2 on, and leaves 3 selected: {2, 3}.
  const BandCase cases[] = {
      {0, {3}, {0, 1, 2}},     // the select tool clears the selection first
      {1, {3}, {0, 1, 2, 3}},  // Shift keeps it
      {4, {0, 1, 3}, {2, 3}},  // two selected inside go, the one outside stays
      {4, {}, {0, 1, 2}},
  };
  useSelectTool();
  for (const BandCase& c : cases) {
    viewer().select(c.before);
    rig.hold(c.modifiers);
    EXPECT_TRUE(rig.press(UPoint(10, 10), 6, RectViewerRig::moveAt(rig, {{2, UPoint(150, 50)}})));
    EXPECT_EQ(viewer().selected(), c.after) << "modifiers " << c.modifiers;
    EXPECT_EQ(viewer().log.back(), "ManipulatorFinished");
    // The selecting at the top of the next turn and its band then write to an empty log.
    viewer().log.clear();
  }
  rig.hold(0);
}

TEST_F(Manipulators, ABandOverOneObjectMakesItTheCurrentObject) {
  useSelectTool();
  // The press falls in the gap between objects 1 and 2, which runs from x 120 to 140. The band to
  // (190,70) therefore holds object 2 alone, and ends above object 3.
  rig.press(UPoint(130, 10), 5, RectViewerRig::moveAt(rig, {{2, UPoint(190, 70)}}));
  EXPECT_EQ(viewer().selected(), std::vector<int>{2});
  // The press tells no object, the band the one it found.
  EXPECT_EQ(viewer().log, (std::vector<std::string>{"current -1 click", "will change", "changed", "current 2",
                                                    "ManipulatorFinished"}));
}

TEST_F(Manipulators, EscapeCancelsTheBandAndTheViewerStillSendsManipulatorFinished) {
  useSelectTool();
  viewer().select({3});
  rig.hold(1);  // Shift: the tool keeps the selection
  // The pointer moves at turn 2 and Escape goes down at turn 4, so the band already lies over
  // three objects when it is cancelled. Without the cancel they would join object 3 in the
  // selection.
  EXPECT_TRUE(rig.press(UPoint(10, 10), 20, [this](uint32_t turn, window_test_support::FakeSystem& s) {
    if (turn == 2) s.cursor = rig.screen(UPoint(150, 50));
    s.escape = turn >= 4;
  }));
  // The script leaves the key down. It is let go here so that nothing later in the test sees it.
  rig.clock.escape = false;
  rig.hold(0);
  EXPECT_EQ(viewer().selected(), std::vector<int>{3});
  // No "will change" or "changed" stands between the two entries: a cancelled band does not touch
  // the selection at all, rather than changing it and putting it back.
  EXPECT_EQ(viewer().log, (std::vector<std::string>{"current -1 click", "ManipulatorFinished"}));
  EXPECT_TRUE(viewer().applied.empty());
}

TEST_F(Manipulators, ACopiedSelectManipulatorHasABandOfItsOwn) {
  // Made directly and not by a tool, so the test owns both the manipulator and its copy and
  // releases each of them.
  auto* original = new GSelectManipulator(&viewer(), UPoint(30, 40), viewer().getSelection());
  auto* copy = static_cast<GSelectManipulator*>(original->clone());
  ASSERT_NE(copy->getRubberBand(), nullptr);
  EXPECT_NE(copy->getRubberBand(), original->getRubberBand());
  original->release();  // the copy's band outlives the original's
  URect band;
  ASSERT_TRUE(copy->getRubberBandRect(band));
  // No mouse has moved yet, so the band is still empty, with both corners at the start point. The
  // copy took over the position as well as getting a band.
  EXPECT_EQ(rect_viewer::rectText(band), "(30,40,30,40)");
  copy->release();
}

// Sizing --------------------------------------------------------------------------------------

GSizeManipulator* sizeObject(RectViewer& viewer, int index, const UPoint& at, int32_t edges,
                             const URect& limit = kLimit) {
  // The object is passed twice: its rectangle is the size to start from, and the object itself is
  // what the action names. The caller gets the manipulator with its first reference.
  return new GSizeManipulator(&viewer, at, edges, *viewer.objects[size_t(index)], limit,
                              viewer.objects[size_t(index)]);
}

TEST_F(Manipulators, SizingByTheLeftEdgeKeepsThePointerYAtThePress) {
  useFrameworkTool(new GSizeTool(nullptr, GSizeManipulator::kLeft));
  // The pointer goes down to y 70 and then 90, but a vertical edge moves across only, so the
  // viewer is told y 40 both times.
  rig.press(UPoint(20, 40), 8, RectViewerRig::moveAt(rig, {{2, UPoint(10, 70)}, {4, UPoint(5, 90)}}));
  EXPECT_EQ(movedTo(), (std::vector<std::string>{"(10,40)", "(5,40)"}));
  // One delta for the whole gesture and not one for each move: the left edge went from 20 by way
  // of 10 to 5, which makes -15.
  EXPECT_EQ(viewer().sizeDeltas, std::vector<std::string>{"-15,0"});
  EXPECT_EQ(viewer().actions, std::vector<std::string>{"Edit/Size NewSize=(5,20,60,60) OldSize=(20,20,60,60) "
                                                       "MaxSize=(0,0,400,300) Object=0"});
}

TEST_F(Manipulators, ASizeDragBackToItsStartSendsNoAction) {
  // Pressed a pixel inside the right edge (60 lies outside the object): a drag away and back,
  // and a click without a drag, leave the object's rectangle.
  useFrameworkTool(new GSizeTool(nullptr, GSizeManipulator::kRight));
  // The pointer goes 30 pixels to the right and returns. Both moves reach the viewer, but what
  // counts for the action is the size at the end, which equals the old one.
  rig.press(UPoint(59, 40), 8, RectViewerRig::moveAt(rig, {{2, UPoint(89, 40)}, {4, UPoint(59, 40)}}));
  EXPECT_EQ(movedTo(), (std::vector<std::string>{"(89,40)", "(59,40)"}));
  // This press has no script, so the pointer stays where it went down.
  rig.press(UPoint(59, 40), 4);
  EXPECT_EQ(viewer().actions, std::vector<std::string>{});
  EXPECT_EQ(viewer().log.back(), "ManipulatorFinished");
}

// One gesture and the exact text of its action. The flag bits travel in edges along with the edge
// itself; additional hands the manipulator object 1 as a second object.
struct SizeCase {
  int32_t edges;
  URect limit;
  bool additional;
  const char* action;
};

TEST_F(Manipulators, TheSizeActionCarriesTheGesturesAttributes) {
  using M = GSizeManipulator;
  // The same drag of 30 pixels runs in each case, so the right edge goes from 60 to 90 and the
  // texts differ just in their attributes. An empty limit leaves MaxSize out.
  const SizeCase cases[] = {
      {M::kRight, kLimit, false,
       "Edit/Size NewSize=(20,20,90,60) OldSize=(20,20,60,60) MaxSize=(0,0,400,300) Object=0"},
      {M::kRight, URect(), false, "Edit/Size NewSize=(20,20,90,60) OldSize=(20,20,60,60) Object=0"},
      {M::kRight | M::kAlternative, URect(), false,
       "Edit/Size NewSize=(20,20,90,60) OldSize=(20,20,60,60) Object=0 Alternative"},
      {M::kRight | M::kNoSnapping, URect(), false,
       "Edit/Size NewSize=(20,20,90,60) OldSize=(20,20,60,60) Object=0 No Snapping"},
      {M::kRight | M::kSizeSelection, URect(), false,
       "Edit/Size NewSize=(20,20,90,60) OldSize=(20,20,60,60) Object=0 SizeSelection"},
      {M::kRight, URect(), true,
       "Edit/Size NewSize=(20,20,90,60) OldSize=(20,20,60,60) Object=0 Additional=1"},
  };
  for (const SizeCase& c : cases) {
    // Two objects are selected for the SizeSelection case. The action names object 0 in each case,
    // since the manipulator is made with it.
    viewer().select({0, 1});
    viewer().actions.clear();
    // Counted anew for each case, because the check below asks whether this one gesture snapped.
    // With kNoSnapping the count must stay at zero.
    viewer().snaps = 0;
    useTool([this, &c](GViewer*, const UPoint& p) {
      M* made = sizeObject(viewer(), 0, p, c.edges, c.limit);
      if (c.additional) {
        // The viewer keeps its own reference to object 1, so the manipulator is given an added one
        // to let go of later. Adopting the pointer would release the viewer's.
        made->addAdditionalObject(CmRef<CmObject>::retain(viewer().objects[1]));
      }
      return made;
    });
    // x 60 is just outside object 0. That does not matter here, because the maker picks the object
    // by index and not by the point.
    rig.press(UPoint(60, 40), 6, RectViewerRig::moveAt(rig, {{2, UPoint(90, 40)}}));
    EXPECT_EQ(viewer().actions, std::vector<std::string>{c.action});
    EXPECT_EQ(viewer().snaps > 0, (c.edges & M::kNoSnapping) == 0) << c.action;
  }
}

TEST_F(Manipulators, ASizeManipulatorWithoutBandAnswersFalseAndSendsNothing) {
  // Sizing the selection without an object while nothing is selected: no band to follow.
  viewer().select({});
  // The null object together with kSizeSelection makes the selection the only source of a band,
  // and the selection is empty.
  auto* direct = new GSizeManipulator(&viewer(), UPoint(60, 40),
                                      GSizeManipulator::kRight | GSizeManipulator::kSizeSelection,
                                      URect(20, 20, 60, 60), kLimit, nullptr);
  EXPECT_FALSE(direct->track());
  direct->release();

  useTool([](GViewer* v, const UPoint& p) {
    return new GSizeManipulator(v, p, GSizeManipulator::kRight | GSizeManipulator::kSizeSelection,
                                URect(20, 20, 60, 60), kLimit, nullptr);
  });
  // The press still counts as handled although the manipulator did not track. The viewer logs the
  // finish, but applies nothing and sends no action.
  EXPECT_TRUE(rig.press(UPoint(60, 40), 6, RectViewerRig::moveAt(rig, {{2, UPoint(90, 40)}})));
  EXPECT_TRUE(viewer().actions.empty());
  EXPECT_TRUE(viewer().applied.empty());
  EXPECT_EQ(viewer().log, std::vector<std::string>{"ManipulatorFinished"});
}

// The mask says which edges the tool may size, the point is where the mouse hovers, and the cursor
// is the resource number expected there.
struct CursorCase {
  int32_t mask;
  UPoint at;
  int cursor;
};

TEST_F(Manipulators, TheSizeToolShowsTheEdgeCursorOnlyForOneEdge) {
  // Object 0 runs from 20 to 60, with its middle at 40. With mask 5 the points x 25 and x 55 fall
  // in different halves and pick opposite edges, which share cursor 7. With mask 15 a point picks
  // an edge in both directions, so no single edge is left to show.
  const CursorCase cases[] = {
      {1, UPoint(25, 25), 7},  {1, UPoint(55, 55), 7},   // one edge: anywhere on the object
      {5, UPoint(25, 40), 7},  {5, UPoint(55, 40), 7},   // left or right by the half
      {15, UPoint(25, 25), 0}, {15, UPoint(55, 55), 0},  // two edges always combine
      {1, UPoint(70, 40), 0},                            // no object under the point
  };
  for (const CursorCase& c : cases) {
    auto* tool = new GSizeTool(nullptr, c.mask);
    viewer().setTool(tool);
    // Both cursors come with a reference for the caller, so both are released below. Either may be
    // null, and two nulls count as equal.
    UCursor* shown = tool->getCursor(c.at);
    UCursor* expected = getResourceCursor(c.cursor);
    EXPECT_EQ(shown, expected) << "mask " << c.mask << " at " << rect_viewer::pointText(c.at);
    if (shown) shown->release();
    if (expected) expected->release();
    // The viewer lets go of the tool first; the release after it then drops the test's own
    // reference.
    viewer().setTool(nullptr);
    tool->release();
  }
}

// Lines ---------------------------------------------------------------------------------------

TEST_F(Manipulators, ALineStartsAtItsLeftEndWhicheverWayItWasDrawn) {
  const struct {
    UPoint from, to;
    const char* action;
  } cases[] = {
      {UPoint(200, 100), UPoint(50, 150), "Edit/LineManipulation Start=(50,150) End=(200,100)"},
      {UPoint(50, 150), UPoint(200, 100), "Edit/LineManipulation Start=(50,150) End=(200,100)"},
  };
  // One tool serves all the presses of this test, so nothing of an earlier line may carry over
  // into the next.
  useFrameworkTool(new GLineTool);
  for (const auto& c : cases) {
    // Both directions must give the same text. The ends are ordered by x and each keeps its own y:
    // drawn from (200,100) to (50,150), the line starts at (50,150), although that end is the
    // lower one.
    viewer().actions.clear();
    rig.press(c.from, 6, RectViewerRig::moveAt(rig, {{2, c.to}}));
    EXPECT_EQ(viewer().actions, std::vector<std::string>{c.action});
  }
  viewer().actions.clear();
  rig.press(UPoint(70, 70), 4);  // no move: no line
  EXPECT_TRUE(viewer().actions.empty());
}

// Direct manipulation ---------------------------------------------------------------------------

TEST_F(Manipulators, CtrlPressedMidDragFixesTheAxisUntilItIsReleased) {
  useTool([](GViewer* v, const UPoint& p) {
    return new GDirectManipulator(v, p, GDirectManipulator::kCtrlAxis, nullptr);
  });
  rig.hold(0);
  // Without Ctrl the point follows freely to (110,103). At turn 4 Ctrl goes down with the pointer
  // 30 across and 5 down from the press, so the axis is horizontal and y returns to 100. At turn 6
  // the pointer is 35 across and 60 down, yet the axis holds: (135,100). At turn 8 Ctrl is up and
  // (140,170) passes unchanged.
  rig.press(UPoint(100, 100), 10, [this](uint32_t turn, window_test_support::FakeSystem& s) {
    const struct {
      uint32_t turn;
      int modifiers;
      UPoint at;
    } path[] = {{2, 0, UPoint(110, 103)},
                {4, 4, UPoint(130, 105)},
                {6, 4, UPoint(135, 160)},
                {8, 0, UPoint(140, 170)}};
    for (const auto& step : path)
      if (turn == step.turn) {
        s.modifiers = step.modifiers;
        s.cursor = rig.screen(step.at);
      }
  });
  rig.hold(0);
  EXPECT_EQ(movedTo(), (std::vector<std::string>{"(110,103)", "(130,100)", "(135,100)", "(140,170)"}));
  // Stops the test here if no step was told, since front and back need at least one.
  ASSERT_FALSE(viewer().steps.empty());
  EXPECT_TRUE(viewer().steps.front().direct);
  EXPECT_EQ(viewer().steps.front().phase, 1);
  EXPECT_EQ(viewer().steps.back().phase, 3);
}

TEST_F(Manipulators, CtrlHeldFromTheStartFollowsTheLargerDisplacementAndTiesGoVertical) {
  useTool([](GViewer* v, const UPoint& p) {
    return new GDirectManipulator(v, p, GDirectManipulator::kCtrlAxis, nullptr);
  });
  rig.hold(4);
  // The axis is chosen again at each move. 10 across and 3 down gives (110,100), 12 across and 30
  // down switches to (100,130), and the tie of 20 and 20 goes vertical: (100,120).
  rig.press(
      UPoint(100, 100), 10,
      RectViewerRig::moveAt(rig, {{2, UPoint(110, 103)}, {4, UPoint(112, 130)}, {6, UPoint(120, 120)}}));
  rig.hold(0);
  EXPECT_EQ(movedTo(), (std::vector<std::string>{"(110,100)", "(100,130)", "(100,120)"}));
}

TEST_F(Manipulators, WithoutOptionsTheDirectPointStaysInsideTheVisibleRectangle) {
  useFrameworkTool(new GDrawTool);  // a direct manipulator without options
  // Each move leaves the 400 by 300 view on both axes, and each coordinate is clamped by itself.
  // The right and bottom edges count as inside, so 400 and 300 are reached exactly.
  rig.press(UPoint(100, 100), 6, RectViewerRig::moveAt(rig, {{2, UPoint(-50, 900)}, {4, UPoint(600, -40)}}));
  EXPECT_EQ(movedTo(), (std::vector<std::string>{"(0,300)", "(400,0)"}));
  EXPECT_EQ(viewer().applied, std::vector<std::string>{"GDirectManipulator"});
}

TEST_F(Manipulators, EscapeCancelsASizeGestureOnlyWithItsFlag) {
  // The flag decides what Escape does. Without it the drag still ends in its one action; with it
  // the gesture is dropped and none is sent.
  const struct {
    int32_t edges;
    size_t actions;
  } cases[] = {{GSizeManipulator::kRight, 1},
               {GSizeManipulator::kRight | GSizeManipulator::kEscapeCancels, 0}};
  for (const auto& c : cases) {
    viewer().actions.clear();
    viewer().log.clear();
    useTool([this, &c](GViewer*, const UPoint& p) { return sizeObject(viewer(), 0, p, c.edges); });
    EXPECT_TRUE(rig.press(UPoint(59, 40), 8, [this](uint32_t turn, window_test_support::FakeSystem& s) {
      if (turn == 2) s.cursor = rig.screen(UPoint(90, 40));
      s.escape = turn >= 4;
    }));
    // Must be let go before the second case, whose drag would otherwise start with Escape already
    // down.
    rig.clock.escape = false;
    EXPECT_EQ(viewer().actions.size(), c.actions) << c.edges;
    EXPECT_EQ(viewer().log.back(), "ManipulatorFinished");
  }
}

// Notes the manipulator's phase at each call; a text hook hears the auto-scroll brackets too.
template <typename Hook>
class PhaseHook : public Hook {
 public:
  // Holds a reference to the test's list, so the list must outlive the hook. A clone refers to the
  // same list, and its notes land there too.
  explicit PhaseHook(std::vector<int32_t>& phases) : phases_(phases) {}
  CmObject* clone() const override { return new PhaseHook(*this); }
  void update(GManipulator* manipulator, const UPoint&) override {
    phases_.push_back(manipulator->getPhase());
  }

 private:
  std::vector<int32_t>& phases_;
};

TEST_F(Manipulators, HooksHearEveryStepAndTextHooksTheAutoScrollAroundIt) {
  std::vector<int32_t> plain, text;
  useTool([&plain, &text](GViewer* v, const UPoint& p) {
    auto* made = new GDirectManipulator(v, p, GDirectManipulator::kAutoScroll, nullptr);
    // The manipulator takes over the new hook's first reference, so nothing is released here.
    made->addHook(CmRef<GManipulationHook>::adopt(new PhaseHook<GManipulationHook>(plain)));
    made->addHook(CmRef<GManipulationHook>::adopt(new PhaseHook<GStringFeedbackManipHook>(text)));
    return made;
  });
  // The second move leaves the visible rectangle and nothing scrolls, so the point is clamped.
  // The clamped step allows one more try at the next turn; the failed try stops the tries
  // until the point changes.
  rig.press(UPoint(100, 100), 9, RectViewerRig::moveAt(rig, {{2, UPoint(150, 150)}, {4, UPoint(450, 150)}}));
  EXPECT_EQ(movedTo(), (std::vector<std::string>{"(150,150)", "(400,150)"}));
  EXPECT_EQ(plain, (std::vector<int32_t>{1, 2, 2, 3}));
  // The plain hook's 1, 2, 2, 3 with a pair 3, 2 added around each try to scroll. The first pair
  // comes before the clamped second move, the other belongs to the failed retry, which moves
  // nothing. The last 3 is the end of the gesture.
  EXPECT_EQ(text, (std::vector<int32_t>{1, 2, 3, 2, 2, 3, 2, 3}));
}

}  // namespace manipulator_tests
