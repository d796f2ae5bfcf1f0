/*
 * Checks an image view that shows one frame of a film strip for its parameter's value and turns
 * the horizontal position of a click into a new value. The fixture supplies a rig of parameters
 * and a panel, and builds the view on the panel's page. A test connects a parameter and then works
 * from one side: it presses the control and reads the parameter, or sets the parameter and reads
 * the control. Edits are read from the panel's event log, pixels from the frame's back buffer.
 */
#include "editor/tests/EditorTestKit.h"

namespace imagecontroltest {
using namespace edtest;

// An image view over "image-005.bmp" (5 frames of 8 x 8) at (0, 0)-(40, 8) on page 0.
class ImageTest : public EditorTest {
 protected:
  // The strip lookup fills in the frame width and count that are handed on to the view.
  // createControl runs here so that tests can use control() at once.
  std::unique_ptr<VtlImageView> makeView(bool stepFlag, int x = 0) {
    int32_t count = 0, width = 0, height = 0;
    KgBitmapEx* strip = getBitmapCache()->getFilmStrip("image-005.bmp", count, width, height);
    EXPECT_NE(strip, nullptr);
    auto view = std::make_unique<VtlImageView>(nullptr, ViewRect(x, 0, x + 40, 8), "image", &rig.root, panel.page,
                                               stepFlag, nullptr, strip, width, count);
    view->createControl();
    return view;
  }
  int32_t press(VtlImageView& view, int x) {
    return view.control()->mouseDown(ViewPoint(x, 4), kgmouse::left);
  }
  Rig rig;
  Panel panel;
};

TEST_F(ImageTest, AnIntegerParameterTakesFrameCountTimesTheClickPosition) {
  auto view = makeView(false);
  ADspParam* step = rig.param(2);
  ASSERT_TRUE(view->addConnectable(step));
  // The position is scaled by the number of frames: 0.4 times 5 frames is 2.
  EXPECT_EQ(press(*view, 16), kMouseHandled);  // 16 / 40 = 0.4
  EXPECT_FLOAT_EQ(step->getValue(), 2.0f);
  // The edit is reported on the parameter's own host index.
  EXPECT_EQ(panel.editor.log.events, (std::vector<std::string>{"begin 102", "end 102"}));
  EXPECT_EQ(view->control()->mouseDown(ViewPoint(16, 4), kgmouse::right), kMouseNotHandled);
}

TEST_F(ImageTest, WithTheStepFlagARepeatedValueGivesZero) {
  auto view = makeView(true);
  ADspParam* step = rig.param(2);
  view->addConnectable(step);
  press(*view, 6);  // (8 / 4 + 6) / 40 = 0.2
  EXPECT_FLOAT_EQ(view->control()->value(), 0.2f);
  EXPECT_FLOAT_EQ(step->getValue(), 1.0f);
  // The same press computes 0.2 again. The control already holds 0.2, so it drops to 0 and takes
  // the parameter with it.
  press(*view, 6);
  EXPECT_FLOAT_EQ(view->control()->value(), 0.0f);
  EXPECT_FLOAT_EQ(step->getValue(), 0.0f);
}

TEST_F(ImageTest, AViewWhosePageIsNotShownIgnoresChanges) {
  auto view = makeView(false);
  ADspParam* level = rig.param(0);
  view->addConnectable(level);
  // Cleared first, so that a dirty mark seen below can only come from the value change.
  view->control()->setDirty(false);
  rig.root.setEditorValue(1);
  level->setValue(0.5f, NotifyCode::ValueChanged);
  EXPECT_FALSE(view->control()->isDirty());
  EXPECT_FLOAT_EQ(view->control()->value(), 0.0f);

  rig.root.setEditorValue(0);
  level->setValue(0.75f, NotifyCode::ValueChanged);
  EXPECT_FLOAT_EQ(view->control()->value(), 0.75f);
  // The engine's change is drawn, not reported as an edit of the user's.
  EXPECT_TRUE(panel.editor.log.events.empty());
}

TEST_F(ImageTest, APlaceAlreadyListedIsNotAddedTwice) {
  ADspParam* level = rig.param(0);
  auto places = [&] {
    std::vector<GraphicalImage*> list;
    rig.root.getParamPlaces(level, list);
    return list.size();
  };
  // Counts are compared with this start, since the rig may already list places for the parameter.
  const size_t before = places();
  auto first = makeView(false, 200);
  first->addConnectable(level);
  EXPECT_EQ(places(), before + 1);
  EXPECT_TRUE(rig.root.hasParamPlace(level, 0, 200, 0));
  // A second view at the same page and position adds no place; x 250 below is a new position and
  // adds one.
  auto same = makeView(false, 200);
  same->addConnectable(level);
  EXPECT_EQ(places(), before + 1);
  auto other = makeView(false, 250);
  other->addConnectable(level);
  EXPECT_EQ(places(), before + 2);
}

TEST_F(ImageTest, ValuesPickFramesUpToTheLastAndNoFramesDrawNothing) {
  auto view = makeView(false);
  auto* image = static_cast<VtlImage*>(view->control());
  // Value times 5, cut to a whole number and held within 0 to 4: 0.39 gives 1.95 and so frame 1,
  // while 1.0 gives 5 and is held at 4.
  const std::pair<float, int32_t> cases[] = {{0.0f, 0}, {0.39f, 1}, {0.99f, 4}, {1.0f, 4}, {7.0f, 4}, {-1.0f, 0}};
  for (const auto& [value, frame] : cases) EXPECT_EQ(image->frameIndexFor(value), frame) << value;
  // With a frame count of 0 no index is valid, and -1 says so.
  VtlImage empty(nullptr, &rig.root, ViewRect(0, 0, 8, 8), nullptr, "", 0, false, nullptr, nullptr, 8, 0);
  EXPECT_EQ(empty.frameIndexFor(0.5f), -1);
  EXPECT_EQ(empty.descriptor()->getWidth(), 8);
}

TEST_F(ImageTest, TheImageShowsTheFrameOfItsParameter) {
  auto view = makeView(false);
  view->addConnectable(rig.param(0));
  rig.param(0)->setValue(1.0f, NotifyCode::ValueChanged);
  panel.frame->invalidate();
  panel.paint();
  // The last frame (4) of "image-005.bmp": blue 200, green 26, red 0.
  EXPECT_EQ(readPixels(panel.frame->backBuffer()).at(4, 4), 0x001AC8u);
}

}  // namespace imagecontroltest
