// One control over several parameters: the common value, the mouse by the view's mode,
// the default strips.
#include "editor/MultiParam.h"
#include "editor/tests/EditorTestKit.h"

namespace multiparamtest {
using namespace edtest;

// Entry names "0" to n - 1, so that a name equals its index.
std::vector<std::string> entries(int n) {
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) out.push_back(std::to_string(i));
  return out;
}

// Two enumerated parameters of eleven entries, two of two entries, a meter and a plain one.
class ChoicesModule : public ADspModule {
 public:
  // The order fixes the indexes used with param() and normalized() below: 0 and 1 have eleven
  // entries, 2 and 3 are switches, 4 is the meter and 5 the plain one.
  explicit ChoicesModule(CompoundModule* owner) : ADspModule(5, "choices", 44100, owner, false) {
    addParam(new EnumParam(this, "A", entries(11), true));
    addParam(new EnumParam(this, "B", entries(11), true));
    addParam(new EnumParam(this, "On A", entries(2), true));
    addParam(new EnumParam(this, "On B", entries(2), true));
    addParam(new VuParam(this, "Meter", 0.0f, 1.0f, 0.0f, true, false));
    addParam(new ADspParam(this, "Plain", 0.0f, 1.0f, 0.0f, true, false));
  }
};

// Holds a module of mixed parameters, a panel and the descriptors of the views under test. Views
// are locals of a test body, so they go before the root, descriptors and panel they were given.
class MultiParamTest : public EditorTest {
 protected:
  MultiParamTest() {
    module = new ChoicesModule(&root);
    root.addModule(module);
  }
  // A view at (20, 20) in the given mode, with the knob strip unless another is named.
  std::unique_ptr<MultiParamButtonView> makeView(int mode, const char* bitmap = GraphicalImage::kNoBitmap) {
    auto d = std::make_unique<GraphicalMultiParam>();
    d->setX(20);
    d->setY(20);
    // The view's mouse mode travels in the descriptor's tag.
    d->setTag(mode);
    d->setBitmapName(bitmap);
    // The view gets a bare pointer, so the fixture keeps the descriptor. Holding it by unique_ptr
    // keeps its address when the vector grows, and back() is the one of the newest view.
    descriptors.push_back(std::move(d));
    return std::make_unique<MultiParamButtonView>(nullptr, &root, panel.page, 20, 20, descriptors.back().get());
  }
  ADspParam* param(int i) const { return module->getParamList()[size_t(i)]; }
  float normalized(int i) const { return param(i)->normalizedAt(0); }

  CompoundModule root{CompoundModule::kTypeId, "Drums", 44100, nullptr};
  ChoicesModule* module;
  std::vector<std::unique_ptr<GraphicalMultiParam>> descriptors;
  Panel panel;
};

TEST_F(MultiParamTest, DisagreeingParametersKeepTheKnobsValueAndTurningItSetsThemAll) {
  auto view = makeView(KgAnimKnobHParam::kHorizontal);
  static_cast<EnumParam*>(param(0))->setSelectedIndex(2);
  static_cast<EnumParam*>(param(1))->setSelectedIndex(7);
  ASSERT_TRUE(view->addConnectable(param(0)));
  ASSERT_TRUE(view->addConnectable(param(1)));
  // A parameter already connected is refused, and the count stays at 2.
  EXPECT_FALSE(view->addConnectable(param(1)));
  EXPECT_EQ(view->connectableCount(), 2);
  KgAnimKnobHParam* knob = view->control();
  ASSERT_NE(dynamic_cast<MultiAnimKnobHParam*>(knob), nullptr);
  // A value that neither parameter supplies: if the paint took over one of theirs, 0.4 would be
  // lost.
  knob->setValue(0.4f);
  panel.frame->invalidate();
  panel.paint();
  EXPECT_FLOAT_EQ(knob->value(), 0.4f);

  const ViewRect r = knob->size();
  // In the horizontal mode only x counts: half of the width gives 0.5, and the point one pixel
  // below the top edge has no influence. Eleven entries have a middle one, index 5, for this
  // value.
  knob->mouseDown(ViewPoint(r.left + r.width() / 2, r.top + 1), kgmouse::left);
  knob->mouseUp(ViewPoint(r.left + r.width() / 2, r.top + 1), kgmouse::left);
  EXPECT_FLOAT_EQ(normalized(0), 0.5f);
  EXPECT_FLOAT_EQ(normalized(1), 0.5f);

  // Agreeing parameters give the control their value at the next paint.
  static_cast<EnumParam*>(param(0))->setSelectedIndex(9);
  static_cast<EnumParam*>(param(1))->setSelectedIndex(9);
  // A change of a connected parameter marks the control at once, while its value follows only with
  // the paint.
  EXPECT_TRUE(knob->isDirty());
  panel.frame->invalidate();
  panel.paint();
  EXPECT_NEAR(knob->value(), 0.9f, 0.05f);  // as the strip's steps show it
}

TEST_F(MultiParamTest, InModeThreeTheControlShowsOneOnlyWhileHeldInside) {
  auto view = makeView(KgAnimKnobHParam::kMomentary);
  view->addConnectable(param(2));
  view->addConnectable(param(3));
  KgAnimKnobHParam* knob = view->control();
  const ViewRect r = knob->size();
  // The outside point differs only in x, 20 pixels past the right edge.
  const ViewPoint inside(r.left + 2, r.top + 2), outside(r.right + 20, r.top + 2);
  EXPECT_EQ(knob->mouseDown(inside, kgmouse::right), kMouseNotHandled);
  knob->mouseDown(inside, kgmouse::left);
  // The press puts the control and both switches to 1 together.
  EXPECT_FLOAT_EQ(knob->value(), 1.0f);
  EXPECT_FLOAT_EQ(normalized(2), 1.0f);
  EXPECT_FLOAT_EQ(normalized(3), 1.0f);
  // Leaving the control with the button held drops it to 0, and coming back raises it again, so
  // the press is still alive outside.
  knob->mouseMoved(outside, kgmouse::left);
  EXPECT_FLOAT_EQ(knob->value(), 0.0f);
  knob->mouseMoved(inside, kgmouse::left);
  EXPECT_FLOAT_EQ(knob->value(), 1.0f);
  // The release is answered as handled and returns control and parameters to 0, even though it
  // happens inside.
  EXPECT_EQ(knob->mouseUp(inside, kgmouse::left), kMouseHandled);
  EXPECT_FLOAT_EQ(knob->value(), 0.0f);
  EXPECT_FLOAT_EQ(normalized(2), 0.0f);
  EXPECT_FLOAT_EQ(normalized(3), 0.0f);
  // A release without a press here changes nothing.
  knob->setValue(0.5f);
  // 0.5 is neither the held nor the released value, so a write of either would show.
  knob->mouseUp(inside, kgmouse::left);
  EXPECT_FLOAT_EQ(knob->value(), 0.5f);
}

TEST_F(MultiParamTest, WithoutABitmapAMeterTakesTheMeterStripAndOthersTheKnob) {
  // The view is made before its parameter is known, so the default strip is settled when the first
  // parameter is connected.
  auto meter = makeView(0);
  meter->addConnectable(param(4));
  EXPECT_EQ(meter->bitmapName(), "m-meterLED1-037.bmp");
  // The chosen name is stored in the descriptor too, not only in the view.
  EXPECT_EQ(descriptors.back()->getBitmapName(), "m-meterLED1-037.bmp");
  // A meter gets another kind of control than the knob checked in the first test.
  EXPECT_EQ(dynamic_cast<MultiAnimKnobHParam*>(meter->control()), nullptr);
  auto plain = makeView(0);
  plain->addConnectable(param(5));
  EXPECT_EQ(plain->bitmapName(), "knob-060.bmp");
  // A named strip that cannot be found ends in the same default as no name at all.
  auto missing = makeView(0, "nothing-012.bmp");
  missing->addConnectable(param(5));
  EXPECT_EQ(missing->bitmapName(), "knob-060.bmp");
  // One control on the page per view, the first one rebuilt in place.
  EXPECT_EQ(panel.page->collectViewsInRect(ViewRect(20, 20, 21, 21)).size(), 3u);
}

}  // namespace multiparamtest
