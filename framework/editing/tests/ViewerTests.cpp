// The viewer in an open window: the press flow and its answers, nested viewers (the outer tool,
// presses passed down, no cross-hair of their own), tool changes against the selection's kind,
// the edit-menu answers and the modifier keys replayed as mouse moves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/app/Action.h"
#include "framework/editing/Clipboard.h"
#include "framework/editing/CrossHair.h"
#include "framework/editing/EditController.h"
#include "framework/editing/EditUnitController.h"
#include "framework/editing/Manipulator.h"
#include "framework/editing/Selection.h"
#include "framework/editing/Tool.h"
#include "framework/editing/tests/RectViewer.h"
#include "framework/io/Message.h"

namespace viewer_tests {

using rect_viewer::RectViewer;
using rect_viewer::RectViewerRig;
using rect_viewer::ScriptedTool;

const std::vector<URect> kRects = {URect(20, 20, 60, 60), URect(80, 20, 120, 60)};

class Viewers : public ::testing::Test {
 protected:
  // A new tool set on the viewer; the viewer holds it.
  ScriptedTool* useTool(ScriptedTool::Maker maker = nullptr, int32_t kinds = 0) {
    auto* tool = new ScriptedTool(std::move(maker), kinds);
    viewer().setTool(tool);
    tool->release();
    return tool;
  }
  RectViewer& viewer() { return *rig.viewer; }
  RectViewerRig rig{kRects};
};

// A viewer nested in another that makes a null manipulator for presses and notes their points.
class InnerViewer : public RectViewer {
 public:
  explicit InnerViewer(const URect& frame) : RectViewer(frame, {}) {}
  GManipulator* createChildManipulator(GTool*, const UPoint& point) override {
    pressedAt.push_back(rect_viewer::pointText(point));
    return new GNullManipulator(true);
  }
  std::vector<std::string> pressedAt;
};

TEST_F(Viewers, ThePressAnswersAfterTheManipulatorsResultAndFinishesEveryManipulation) {
  const struct {
    const char* name;
    bool tool;
    int result;  // -1: the tool makes no manipulator
    bool answer;
    bool finished;
  } cases[] = {
      {"no tool", false, 0, false, false},
      {"no manipulator", true, -1, false, false},
      {"applied", true, 1, true, true},
      {"refused by its handler", true, 0, false, true},
  };
  for (const auto& c : cases) {
    viewer().setTool(nullptr);
    viewer().log.clear();
    if (c.tool)
      useTool([&c](GViewer*, const UPoint&) -> GManipulator* {
        return c.result < 0 ? nullptr : new GNullManipulator(c.result > 0);
      });
    EXPECT_EQ(rig.press(UPoint(10, 10), 3), c.answer) << c.name;
    EXPECT_EQ(viewer().log == std::vector<std::string>{"ManipulatorFinished"}, c.finished) << c.name;
  }
}

TEST_F(Viewers, SettingTheCurrentToolAgainKeepsIt) {
  ScriptedTool* tool = useTool();  // the viewer holds the only reference
  viewer().setTool(tool);
  EXPECT_EQ(viewer().getTool(), tool);
  EXPECT_EQ(tool->getRefCount(), 1);
  EXPECT_EQ(tool->getTarget(), &viewer());
}

TEST_F(Viewers, ANestedViewerTakesTheOuterToolAndGetsThePressesOverIt) {
  int made = 0;
  ScriptedTool* tool = useTool([&made](GViewer*, const UPoint&) {
    ++made;
    return new GNullManipulator(true);
  });
  auto* inner = new InnerViewer(URect(200, 150, 300, 250));
  viewer().addSubView(inner);  // the viewer takes the reference
  EXPECT_EQ(inner->getTool(), tool);
  EXPECT_EQ(inner->findEnclosingViewer(), &viewer());

  EXPECT_TRUE(rig.press(UPoint(210, 165), 3));
  EXPECT_EQ(inner->pressedAt, std::vector<std::string>{"(10,15)"});
  EXPECT_EQ(made, 0);
  EXPECT_TRUE(rig.press(UPoint(10, 10), 3));  // beside the inner viewer: the tool's
  EXPECT_EQ(made, 1);

  // The nested viewer leaves the cross-hair to the outer one.
  EXPECT_TRUE(inner->showCrossHair(UPoint(20, 20), nullptr, false, true));
  EXPECT_EQ(inner->getCrossHair(), nullptr);
}

struct KindsCase {
  int32_t kinds;
  bool keepFlag;
  bool replaced;
};

TEST_F(Viewers, AToolChangeReplacesTheSelectionOnlyWhenTheKindsShareNoBit) {
  const KindsCase cases[] = {
      {1, false, false}, {3, false, false}, {0, false, false},  // a selection list is kind 1
      {2, false, true},  {2, true, false},
  };
  for (const KindsCase& c : cases) {
    viewer().setViewerFlags(c.keepFlag ? GViewer::kKeepSelection : 0);
    viewer().select({0});
    GSelection* before = viewer().getSelection();
    before->addRef();  // its address stays taken while compared
    viewer().log.clear();
    useTool(nullptr, c.kinds);
    GSelection* after = viewer().getSelection();
    const std::string text = "kinds " + std::to_string(c.kinds) + (c.keepFlag ? " kept" : "");
    EXPECT_EQ(after != before, c.replaced) << text;
    EXPECT_EQ(after->getCount(), c.replaced ? 0 : 1) << text;
    EXPECT_EQ(viewer().log, c.replaced ? std::vector<std::string>{"will change"} : std::vector<std::string>{})
        << text;
    EXPECT_EQ(after->getKind(), 1);
    before->release();
  }
  viewer().setViewerFlags(0);
}

struct MenuCase {
  const char* category;
  const char* name;
  int selected;  // objects selected
  bool clipboard;
  int answer;
};

TEST_F(Viewers, TheEditMenuIsEnabledFromTheSelectionAndTheClipboard) {
  const MenuCase cases[] = {
      {"Edit", "Select All", 0, false, 1},  {"Edit", "Select All", 2, false, 1},
      {"Edit", "Select None", 0, false, 0}, {"Edit", "Select None", 1, false, 1},
      {"Edit", "Delete", 0, false, 0},      {"Edit", "Delete", 1, false, 1},
      {"Edit", "Cut", 0, false, 0},         {"Edit", "Cut", 2, false, 1},
      {"Edit", "Copy", 0, false, 0},        {"Edit", "Copy", 1, false, 1},
      {"Edit", "Paste", 1, false, 0},       {"Edit", "Paste", 0, true, 1},
      {"Edit", "Open", 1, true, 0},         {"File", "Select All", 1, false, 0},
      {"View", "Copy", 1, true, 0},
  };
  UClipboard& clipboard = UClipboard::instance();
  for (const MenuCase& c : cases) {
    viewer().select(c.selected == 0   ? std::vector<int>{}
                    : c.selected == 1 ? std::vector<int>{0}
                                      : std::vector<int>{0, 1});
    clipboard.removeAll();
    if (c.clipboard) {
      auto* item = new URect(1, 2, 3, 4);
      clipboard.add(item);
      item->release();
    }
    GAction* action = new GAction(c.category, c.name);
    FMessage message("CanInterpret");
    message.setObject("Action", action, true);
    EXPECT_EQ(viewer().GViewer::notify(message), c.answer)
        << c.category << "/" << c.name << " " << c.selected;
  }
  clipboard.removeAll();
  FMessage noAction("CanInterpret");
  EXPECT_EQ(viewer().GViewer::notify(noAction), -1);
  FMessage other("Interpret");
  other.setObject("Action", new GAction("Edit", "Select All"), true);
  EXPECT_EQ(viewer().GViewer::notify(other), 0);  // the viewer performs no command
}

TEST_F(Viewers, AModifierKeyReplaysTheMouseMoveOnlyWhileTheMouseIsOverTheViewer) {
  ScriptedTool* tool = useTool();
  const UKeyCode shift(0, 54, 0), ctrl(0, 55, 0);
  // The window under the mouse is asked of the system.
  rig.clock.cursor = rig.screen(UPoint(50, 40));
  ASSERT_TRUE(window_test_support::showsWindow(rig.clock.cursor, HWND(rig.panel->getNativeWindow())));
  viewer().onKeyDown(shift);
  EXPECT_EQ(tool->getModifiers(), 1);
  viewer().onKeyDown(shift);  // held: no change, no move
  viewer().onKeyUp(shift);
  EXPECT_EQ(tool->getModifiers(), 0);  // the release clears it wherever the mouse is
  EXPECT_EQ(tool->moves, (std::vector<std::string>{"move 50,40 mods 1", "move 50,40 mods 0"}));

  // Over another window (none here): the key changes nothing; its release still clears it.
  tool->moves.clear();
  tool->setModifiers(4);
  rig.clock.cursor = rig.screen(UPoint(-100, -100));
  viewer().onKeyDown(shift);
  EXPECT_EQ(tool->getModifiers(), 4);
  viewer().onKeyUp(ctrl);
  EXPECT_EQ(tool->getModifiers(), 0);
  EXPECT_TRUE(tool->moves.empty());
  // A character key is no modifier.
  rig.clock.cursor = rig.screen(UPoint(50, 40));
  viewer().onKeyDown(UKeyCode('a', 54, 0));
  EXPECT_EQ(tool->getModifiers(), 0);
}

TEST_F(Viewers, AViewerInAnEditFrameRegistersWithItsUnitAndItsNestedViewerSharesIt) {
  auto* unit = new GEditUnitController;
  auto* frame = new GEditFrame(URect(0, 0, 400, 300), unit);
  auto* outer = new RectViewer(URect(10, 10, 300, 200), {});
  auto* inner = new RectViewer(URect(10, 10, 100, 100), {});
  outer->addSubView(inner);
  rig.panel->addSubView(frame);
  EXPECT_EQ(outer->getController(), nullptr);  // not in a window yet
  frame->addSubView(outer);
  EXPECT_EQ(outer->getController(), unit);
  EXPECT_EQ(inner->getController(), unit);
  EXPECT_EQ(unit->getViews().getCount(), 1);  // the nested viewer only takes it over

  CmRef<UView> taken = frame->takeSubView(outer);
  EXPECT_EQ(outer->getController(), nullptr);
  EXPECT_EQ(inner->getController(), nullptr);
  EXPECT_EQ(unit->getViews().getCount(), 0);
  taken.reset();
  rig.panel->removeSubView(frame);
  unit->release();
}

TEST_F(Viewers, ACrossHairToolShowsTheCrossHairFromEnterToLeave) {
  setCrossHairEnabled(true);
  ScriptedTool* tool = useTool();
  tool->setFlags(GTool::kUsesCrossHair);
  rig.hold(1);
  viewer().onMouseEnter(UPoint(30, 40));
  EXPECT_EQ(tool->getModifiers(), 1);
  ASSERT_NE(viewer().getCrossHair(), nullptr);
  EXPECT_TRUE(viewer().getCrossHair()->isShown());
  viewer().onMouseMove(UPoint(50, 60));
  UPoint at;
  ASSERT_TRUE(viewer().getCrossHairPosition(at));
  EXPECT_EQ(rect_viewer::pointText(at), "(50,60)");
  viewer().onMouseLeave(UPoint(50, 60));
  EXPECT_EQ(viewer().getCrossHair(), nullptr);
  EXPECT_EQ(tool->getModifiers(), 0);
  EXPECT_EQ(tool->moves, (std::vector<std::string>{"move 50,60 mods 1", "leave"}));

  // A tool change hides it; with the switch off a cross-hair tool shows none.
  viewer().onMouseEnter(UPoint(30, 40));
  ASSERT_NE(viewer().getCrossHair(), nullptr);
  useTool();
  EXPECT_EQ(viewer().getCrossHair(), nullptr);
  setCrossHairEnabled(false);
  useTool()->setFlags(GTool::kUsesCrossHair);
  viewer().onMouseEnter(UPoint(30, 40));
  EXPECT_EQ(viewer().getCrossHair(), nullptr);
  rig.hold(0);
}

}  // namespace viewer_tests
