// Drops on a viewer of rectangles, driven through the drag package (enter, move, drop) without
// the system's loop: the action a drop of the viewer's own selection sends (Move or Duplicate,
// origin and destination less the grab offset), foreign packages, and the dotted outline drawn
// while dragging, which leaves no pixels behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/app/Action.h"
#include "framework/editing/DropTarget.h"
#include "framework/editing/Selection.h"
#include "framework/editing/ViewerDrag.h"
#include "framework/editing/tests/PixelRig.h"
#include "framework/editing/tests/RectViewer.h"
#include "framework/io/Message.h"

namespace viewer_drop_tests {

using rect_viewer::RectViewer;
using rect_viewer::RectViewerRig;
using rect_viewer::pointText;

// Two 40 by 40 blocks with a gap of 20 between them. The drags grab object 0, so the expected
// points below come from its left and top edges at 20.
const std::vector<URect> kRects = {URect(20, 20, 60, 60), URect(80, 20, 120, 60)};
// Compared with the whole captured pixel value, so a pixel counts as black only when its other
// bits are zero too.
constexpr uint32_t kBlack = 0x000000;

// What one interpreted drop action carried.
struct Sent {
  // The points are kept as text and stay empty when the action lacks them, so a missing point
  // shows up as a failed comparison.
  std::string name;
  std::string origin;
  std::string destination;
  int64_t lightCopy = 0;
  bool packSize = false;
  bool refObject = false;
};

// Notes each interpreted action before passing the message on, so the base class still decides the
// answer and an action that nobody takes is recorded as well.
class DropViewer : public RectViewer {
 public:
  DropViewer(const URect& frame, const std::vector<URect>& rects) : RectViewer(frame, rects) {}
  int notify(FMessage& message) override {
    if (message.isName("Interpret")) {
      if (CmObject* object = message.getObject("Action"); object && object->isKindOf("GAction")) {
        auto* action = static_cast<GAction*>(object);
        Sent s;
        s.name = action->getName().text();
        if (CmObject* p = action->getObject("Origin")) s.origin = pointText(*static_cast<UPoint*>(p));
        if (CmObject* p = action->getObject("Destination")) s.destination = pointText(*static_cast<UPoint*>(p));
        s.lightCopy = action->getInt64("LightCopy");
        s.packSize = action->getObject("Pack Size") != nullptr;
        s.refObject = action->getObject("RefObject") != nullptr;
        sent.push_back(s);
      }
    }
    return RectViewer::notify(message);
  }
  bool showsCrossHairWhileDragging() override { return crossHairWhileDragging; }
  std::vector<Sent> sent;
  // Read through the override above, so a test can switch the cross-hair on for one drag without
  // another viewer class.
  bool crossHairWhileDragging = false;
};

// Each test gets a fresh rig and an empty record. The usual path is start(), which selects and
// enters the drag, then dragAndDrop(), or single moves where the state in between matters.
class ViewerDrops : public ::testing::Test {
 protected:
  ViewerDrops() {
    // The rig's own viewer gives way to one that records the drop actions.
    rig.panel->removeSubView(rig.viewer);
    viewer = new DropViewer(URect(0, 0, 400, 300), kRects);
    rig.panel->addSubView(viewer);
    // The rig must follow the exchange, or it would keep pointing at the viewer just removed from
    // the panel.
    rig.viewer = viewer;
    for (int i = 0; i < 3; ++i) rig.controller().processNextMessage();
  }
  // A drag of the selection (object 0) from the local press point, or a foreign one.
  UDragPack* start(const UPoint& press, bool fromViewer, int32_t options = UDragPack::kCopy) {
    // The package carries this viewer's selection in both cases; a foreign drag differs only in
    // having a null source. The caller receives the reference and gives it up through
    // dragAndDrop() or release().
    viewer->select({0});
    rig.controller().setMouseDownPosition(rig.screen(press), rig.clock.ticks);
    auto* pack = new UDragPack(viewer->getSelection(), fromViewer ? viewer : nullptr, options);
    pack->enterDrag(rig.panel, nullptr);
    return pack;
  }
  // Enter at the press point, move through the points, drop at the last; the drop's answer.
  int32_t dragAndDrop(UDragPack* pack, const UPoint& press, const std::vector<UPoint>& path) {
    pack->moveTo(rig.screen(press));
    for (const UPoint& p : path) pack->moveTo(rig.screen(p));
    // An empty path drops at the press point itself.
    pack->dropAt(rig.screen(path.empty() ? press : path.back()));
    // The answer is read before the release, which may end the package.
    const int32_t result = pack->getDropResult();
    pack->release();
    return result;
  }
  // Counts over the full 400 by 300 area of the viewer. The blocks themselves contribute nothing,
  // as the outline test first checks, so what is counted during a drag is the outline.
  int blackPixels() {
    int count = 0;
    for (uint32_t p : pixel_rig::captureView(HWND(rig.panel->getNativeWindow()), viewer, 400, 300))
      count += p == kBlack;
    return count;
  }

  // Starts without rectangles, since the constructor exchanges this viewer for one holding kRects.
  RectViewerRig rig{{}};
  DropViewer* viewer = nullptr;  // the panel's
};

// Alt turns the Move (answer 1) into a Duplicate (answer 2), and Shift with it sets LightCopy;
// Ctrl alone leaves a Move. The horizontal grab offset is always taken off: 150 - 10 = 140. The
// vertical one, 40 - 20 = 20, counts only with kDragVertically.
TEST_F(ViewerDrops, TheDropOfTheOwnSelectionSendsMoveOrDuplicateLessTheGrabOffset) {
  // Object 0 spans (20,20)-(60,60); the press at (30,40) grabs it 10 from its left edge.
  const UPoint press(30, 40);
  struct Case {
    const char* what;
    int modifiers;
    int32_t viewerFlags;
    int32_t options;
    UPoint dropAt;
    int32_t answer;
    const char* name;
    const char* origin;
    const char* destination;
    int64_t lightCopy;
  };
  // Without kDragVertically, y is the pointer's own, so the origin is (20,40). With it the origin
  // is (20,20) and a drop at y 100 lands at 80; a drop at y 5 would give -15 and is held at 0. In
  // the last case the pointer travels 120 across and 20 down, so Ctrl with kConstrain keeps y at
  // the press's 40.
  const Case cases[] = {
      {"at the start point", 0, 0, UDragPack::kCopy, press, 1, "Move", "(20,40)", "(20,40)", 0},
      {"Shift+Alt", UDragPack::kShift | UDragPack::kAlt, 0, UDragPack::kCopy, UPoint(150, 100), 2, "Duplicate",
       "(20,40)", "(140,100)", 1},
      {"Alt", UDragPack::kAlt, 0, UDragPack::kCopy, UPoint(150, 100), 2, "Duplicate", "(20,40)", "(140,100)", 0},
      {"Ctrl", UDragPack::kCtrl, 0, UDragPack::kCopy, UPoint(150, 100), 1, "Move", "(20,40)", "(140,100)", 0},
      {"Ctrl+Alt copies", UDragPack::kCtrl | UDragPack::kAlt, 0, UDragPack::kCopy, UPoint(150, 100), 2,
       "Duplicate", "(20,40)", "(140,100)", 0},
      {"vertically too", 0, GViewer::kDragVertically, UDragPack::kCopy, UPoint(150, 100), 1, "Move", "(20,20)",
       "(140,80)", 0},
      {"vertically too, not above 0", 0, GViewer::kDragVertically, UDragPack::kCopy, UPoint(150, 5), 1, "Move",
       "(20,20)", "(140,0)", 0},
      {"Ctrl locks y on a horizontal drag", UDragPack::kCtrl, 0, UDragPack::kCopy | UDragPack::kConstrain,
       UPoint(150, 60), 1, "Move", "(20,40)", "(140,40)", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The viewer serves all cases, so the record is emptied for the count of one below to speak of
    // this case alone.
    viewer->sent.clear();
    viewer->setViewerFlags(c.viewerFlags);
    // The keys are held before the drag begins, so they apply from the enter to the drop.
    rig.hold(c.modifiers);
    UDragPack* pack = start(press, true, c.options);
    EXPECT_EQ(dragAndDrop(pack, press, {c.dropAt}), c.answer);
    // Asserted rather than expected, because the first entry is read next.
    ASSERT_EQ(viewer->sent.size(), 1u);
    const Sent& s = viewer->sent[0];
    EXPECT_EQ(s.name, c.name);
    EXPECT_EQ(s.origin, c.origin);
    EXPECT_EQ(s.destination, c.destination);
    EXPECT_EQ(s.lightCopy, c.lightCopy);
    EXPECT_TRUE(s.packSize);
    EXPECT_TRUE(s.refObject);
  }
  rig.hold(0);
}

// Two ways to the same answer: a package without this viewer as its source sends no action, while
// the viewer's own sends one that is then refused.
TEST_F(ViewerDrops, ForeignOrUninterpretedDropsAnswerNothing) {
  const UPoint press(30, 40);
  UDragPack* foreign = start(press, false);
  EXPECT_EQ(dragAndDrop(foreign, press, {UPoint(150, 100)}), UDragPack::kNotDropped);
  EXPECT_TRUE(viewer->sent.empty()) << "drops from elsewhere are not applied";

  // Makes the base class answer 0 to the action after DropViewer has recorded it.
  viewer->interpretAnswer = 0;
  UDragPack* own = start(press, true);
  EXPECT_EQ(dragAndDrop(own, press, {UPoint(150, 100)}), UDragPack::kNotDropped);
  EXPECT_EQ(viewer->sent.size(), 1u) << "sent, but nobody took it";
}

// The package starts with the selection in it and is emptied first, so the two questions differ
// only in the string added between them.
TEST_F(ViewerDrops, AForeignPackageIsAcceptedWhenEmptyOrWhenTheViewerTakesAnObject) {
  UDragPack* empty = start(UPoint(30, 40), false);
  empty->removeAll();
  EXPECT_TRUE(viewer->acceptsData(UPoint(30, 40), empty));
  auto* text = new CmString("x");
  empty->add(text);
  // The package holds a reference of its own, so the string lives on inside it for the next
  // question.
  text->release();
  EXPECT_FALSE(viewer->acceptsData(UPoint(30, 40), empty)) << "RectViewer takes no object";
  empty->release();
}

TEST_F(ViewerDrops, TheOutlineFollowsTheDragAndLeavesNoPixelsBehind) {
  const UPoint press(30, 40);
  // A clean picture first: with no black in it, black found later must come from the drag.
  rig.panel->paint(true);
  ASSERT_EQ(blackPixels(), 0);
  UDragPack* pack = start(press, true);
  // Keeps the button reported as down until after the drop, so the erasing checked at the end
  // cannot depend on its release.
  rig.clock.buttons = 1;
  pack->moveTo(rig.screen(press));
  auto* feedback = static_cast<GViewerDragFeedback*>(pack->getFeedback());
  ASSERT_NE(feedback, nullptr) << "the viewer hands its feedback to the package";
  EXPECT_EQ(rect_viewer::rectText(feedback->getDrawnRect()), "(20,20,60,60)") << "over the block itself";
  EXPECT_GT(blackPixels(), 0) << "the dotted outline is drawn";

  // The pointer at (230,180) gives 230 - 10 = 220 and 180 - 20 = 160 for the corner; the block's
  // size of 40 by 40 gives the rest.
  pack->moveTo(rig.screen(UPoint(230, 180)));
  // The block keeps its grab offset: x 10 from the pointer, the press's y offset 20 above.
  EXPECT_EQ(rect_viewer::rectText(feedback->getDrawnRect()), "(220,160,260,200)");
  const std::vector<uint32_t> moved =
      pixel_rig::captureView(HWND(rig.panel->getNativeWindow()), viewer, 400, 300);
  int outside = 0, inside = 0;
  for (int32_t y = 0; y < 300; ++y) {
    for (int32_t x = 0; x < 400; ++x) {
      // The picture is stored row by row, 400 pixels to a row: (230,180) is at 180 * 400 + 230 =
      // 72230. The right and bottom edges are exclusive, so x 259 is still inside and 260 is not.
      if (moved[size_t(y * 400 + x)] != kBlack) continue;
      (x >= 220 && x < 260 && y >= 160 && y < 200 ? inside : outside) += 1;
    }
  }
  // The outline is dotted, so some black is required but no exact number.
  EXPECT_GT(inside, 0);
  EXPECT_EQ(outside, 0) << "the old outline is gone after the move";

  pack->dropAt(rig.screen(UPoint(230, 180)));
  EXPECT_EQ(blackPixels(), 0) << "the drop erases the outline at once while the button is down";
  rig.clock.buttons = 0;
  pack->release();
}

TEST_F(ViewerDrops, TheCrossHairFollowsTheDragWhenTheViewerAsks) {
  // Set before the drag starts, so that the feedback has it from the first move.
  viewer->crossHairWhileDragging = true;
  const UPoint press(30, 40);
  UDragPack* pack = start(press, true);
  pack->moveTo(rig.screen(press));
  auto* feedback = static_cast<GViewerDragFeedback*>(pack->getFeedback());
  ASSERT_NE(feedback, nullptr);
  // An exact comparison: no other feedback flag may be set beside the cross-hair.
  EXPECT_EQ(feedback->getFlags(), GViewerDragFeedback::kCrossHair);
  pack->moveTo(rig.screen(UPoint(130, 90)));
  UPoint at;
  ASSERT_TRUE(viewer->getCrossHairPosition(at));
  // Compared with the feedback's own position instead of a fixed point, which ties the two
  // together wherever the feedback places itself.
  EXPECT_EQ(pointText(at), pointText(feedback->getCurrentPosition()));
  pack->dropAt(rig.screen(UPoint(130, 90)));
  EXPECT_FALSE(viewer->getCrossHairPosition(at)) << "hidden with the outline";
  pack->release();
}

TEST_F(ViewerDrops, AnotherViewersSelectionIsUnpackedIntoItsObjects) {
  RectViewer other(URect(0, 0, 200, 200), {URect(1, 1, 5, 5), URect(10, 10, 20, 20), URect(30, 30, 40, 40)});
  // Objects 0 and 2 leave a gap, so a mix-up of selection positions and object indexes would show.
  other.select({0, 2});
  UDragPack* pack = start(UPoint(30, 40), false);
  pack->removeAll();
  EXPECT_FALSE(viewer->unpackSelection(pack)) << "nothing to unpack";
  pack->add(other.getSelection());
  ASSERT_TRUE(viewer->unpackSelection(pack));
  // Two, not three: the selection itself no longer counts among the items.
  ASSERT_EQ(pack->getCount(), 2);
  // Compared by address, so the package must hold the other viewer's very objects and not clones.
  EXPECT_EQ(pack->getItem(0), other.objects[0]);
  EXPECT_EQ(pack->getItem(1), other.objects[2]);
  pack->release();

  // This package does contain a selection, so the refusal comes from its source being the viewer.
  UDragPack* own = start(UPoint(30, 40), true);
  EXPECT_FALSE(viewer->unpackSelection(own)) << "the viewer's own drag stays as it is";
  own->release();
}

}  // namespace viewer_drop_tests
