/*
 * Drives knob, switch, meter and enum views on a real panel and checks the parameter, the control
 * and the drawn pixels together. Each test builds its own rig of parameters and panel, sets a
 * parameter's tweak mode or bitmap in the root module where needed, and then creates the view over
 * them. Input reaches the control either by direct mouse calls or as window messages sent to the
 * frame. Results are read from the parameter, from codes collected by observers, from the panel's
 * event log and from the back buffer after a paint.
 */
#include "editor/tests/EditorTestKit.h"

namespace knobtest {
using namespace edtest;

// Codes an observable sent, in order.
struct Codes : Observer {
  std::vector<int> codes;
  void update(Observable*, int code) override { codes.push_back(code); }
};

// One row of the mode table: the state before a press, then what is expected after the press and,
// where one is sent, after the release. The two call counts are running totals, as the listener is
// not cleared in between: a momentary switch has 1 after the press and 2 after the release.
struct ModeCase {
  const char* what;
  int mode;
  float start;        // the parameter before the press
  float controlValue; // the control's value before the press
  int x, y;           // press point; the knob covers (10, 10)-(60, 50)
  int32_t answer;
  float afterPress;
  size_t callsAfterPress;
  bool release;       // send the release too (only tracking modes get one)
  float afterRelease;
  size_t callsAfterRelease;
};

TEST_F(EditorTest, KnobModesSetTheParameterAndTellTheListener) {
  // In the position modes the value is the share of the knob's side. Horizontally x 10 gives 0 and
  // x 60 gives 1; vertically y 30 gives (30 - 10) / 40 = 0.5, counted from the top.
  const ModeCase cases[] = {
      {"knob press only starts tracking", 0, 0.3f, 0.3f, 30, 30, kMouseTracking, 0.3f, 0, true, 0.3f, 0},
      {"momentary press and release", 3, 0.3f, 0.3f, 30, 30, kMouseTracking, 1.0f, 1, true, 0.0f, 2},
      {"toggle below the top switches on", 4, 0.3f, 0.0f, 30, 30, kMouseHandled, 1.0f, 1, false, 1.0f, 1},
      {"toggle at the top switches off", 4, 1.0f, 1.0f, 30, 30, kMouseHandled, 0.0f, 1, false, 0.0f, 1},
      {"horizontal at the left edge", 5, 0.7f, 0.7f, 10, 30, kMouseHandled, 0.0f, 1, false, 0.0f, 1},
      {"horizontal at the right edge", 5, 0.7f, 0.7f, 60, 30, kMouseHandled, 1.0f, 1, false, 1.0f, 1},
      {"vertical at the top", 6, 0.7f, 0.7f, 30, 10, kMouseHandled, 0.0f, 1, false, 0.0f, 1},
      {"vertical half way", 6, 0.7f, 0.7f, 30, 30, kMouseHandled, 0.5f, 1, false, 0.5f, 1},
      {"latch sets one", 7, 0.3f, 0.3f, 30, 30, kMouseHandled, 1.0f, 1, false, 1.0f, 1},
      {"latch already at one does nothing", 7, 1.0f, 1.0f, 30, 30, kMouseHandled, 1.0f, 0, false, 1.0f, 0},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh rig and panel for each row, so that no value, mode or logged edit carries over to
    // the next.
    Rig rig;
    Panel panel;
    panel.editor.log.knobStyle = 2;  // linear drag: a press alone changes nothing
    ADspParam* param = rig.param(0);
    rig.root.setParamTweakMode(param, c.mode);
    param->setValue(c.start, NotifyCode::ValueChanged);
    PluginParamView view(nullptr, &rig.root, param, 10, 10, panel.page);
    KgAnimKnobHParam* knob = view.control();
    ASSERT_NE(knob, nullptr);
    // The press points in the table are only right for this rectangle, so a strip of another size
    // must stop the test here.
    ASSERT_EQ(knob->size(), ViewRect(10, 10, 60, 50));
    // Set after the view is built, so the row's own control value stands whatever the view took
    // from the parameter. One toggle row relies on the two differing: 0.3 in the parameter, 0 in
    // the control.
    knob->setValue(c.controlValue);
    Codes listener;
    // The listener joins after the setup, so its count starts at zero and holds only what the
    // mouse causes.
    view.addObserver(&listener);

    EXPECT_EQ(knob->mouseDown(ViewPoint(c.x, c.y), kgmouse::left), c.answer);
    EXPECT_FLOAT_EQ(param->getValue(), c.afterPress);
    EXPECT_EQ(listener.codes.size(), c.callsAfterPress);
    // The knob counts as pressed in each mode, even where the press was handled at once or changed
    // nothing.
    EXPECT_TRUE(knob->isPressed());
    if (c.release) {
      EXPECT_EQ(knob->mouseUp(ViewPoint(c.x, c.y), kgmouse::left), kMouseTracking);
      EXPECT_FLOAT_EQ(param->getValue(), c.afterRelease);
      EXPECT_EQ(listener.codes.size(), c.callsAfterRelease);
      EXPECT_FALSE(knob->isPressed());
    }
    for (int code : listener.codes) EXPECT_EQ(code, NotifyCode::ValueChanged);
    EXPECT_EQ(knob->mouseDown(ViewPoint(c.x, c.y), kgmouse::right), kMouseNotHandled);
  }
}

// A two-entry switch, as "Pause Active".
class SwitchModule : public ADspModule {
 public:
  explicit SwitchModule(CompoundModule* owner) : ADspModule(5, "switch", 44100, owner, false) {
    addParam(new EnumParam(this, "Pause Active", std::vector<std::string>{"OFF", "ON"}, true));
  }
};

// Whatever value stands for its entry, a toggle switches on the first click and back on
// the second: "ON" as programs and the players store it (0.75), as a host writes it (1,
// 0.5), and "OFF" likewise.
TEST_F(EditorTest, ATwoStateSwitchTogglesOnTheFirstClickWhateverValueMeansItsEntry) {
  // With two entries the border lies at 0.5: 0.5 itself means "ON" and 0.49 still means "OFF".
  const struct {
    float stored;
    bool on;
  } cases[] = {{0.75f, true}, {1.0f, true}, {0.5f, true}, {0.25f, false}, {0.0f, false}, {0.49f, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE("stored " + std::to_string(c.stored));
    Rig rig;
    Panel panel;
    auto* module = new SwitchModule(&rig.root);
    rig.root.addModule(module);
    auto* pause = static_cast<EnumParam*>(module->getParamList()[0]);
    rig.root.setParamViews(pause, true, {0});
    rig.root.setParamViewBitmap(pause, 0, "");
    pause->setHostIndex(200);
    rig.root.setParamTweakMode(pause, 4);
    pause->setValue(c.stored, NotifyCode::ValueChanged);
    // The clicks below are judged against this starting state, so a wrong reading of the stored
    // value must stop the test first.
    ASSERT_EQ(isOn(pause), c.on);
    PluginParamView view(nullptr, &rig.root, pause, 10, 10, panel.page);
    KgAnimKnobHParam* knob = view.control();
    ASSERT_NE(knob, nullptr);
    panel.paint();
    for (int click = 1; click <= 2; ++click) {
      SCOPED_TRACE("click " + std::to_string(click));
      EXPECT_EQ(knob->mouseDown(ViewPoint(30, 30), kgmouse::left), kMouseHandled);
      knob->mouseUp(ViewPoint(30, 30), kgmouse::left);
      // The first click inverts the starting state and the second restores it.
      const bool expectOn = click == 1 ? !c.on : c.on;
      EXPECT_EQ(isOn(pause), expectOn);
      // A click writes the end of the range, not the stored form of the entry: a switch stored at
      // 0.75 goes to 0 and then to 1, not back to 0.75.
      EXPECT_FLOAT_EQ(pause->getValue(), expectOn ? 1.0f : 0.0f);
    }
  }
}

TEST_F(EditorTest, AKnobDraggedByWindowMessagesIsOneEditThatSetsTheParameterPerChange) {
  Rig rig;
  Panel panel;
  panel.editor.log.knobStyle = 2;  // linear drag
  ADspParam* param = rig.param(0);
  PluginParamView view(nullptr, &rig.root, param, 10, 10, panel.page);
  panel.paint();
  Codes fromView, fromParam;
  view.addObserver(&fromView);
  param->addObserver(&fromParam);
  HWND w = panel.frame->window();
  // SendMessage returns only after the window has handled the message, so the drag is complete
  // when the checks begin. Press and release happen at the points where the moves start and end,
  // and so add no change of their own.
  SendMessageA(w, WM_LBUTTONDOWN, MK_LBUTTON, at(30, 30));
  SendMessageA(w, WM_MOUSEMOVE, MK_LBUTTON, at(30, 20));  // 10 pixels up: +0.05
  SendMessageA(w, WM_MOUSEMOVE, MK_LBUTTON, at(30, 10));
  SendMessageA(w, WM_LBUTTONUP, 0, at(30, 10));
  // Two moves of 10 pixels add 0.05 each to a parameter that starts at 0.
  EXPECT_FLOAT_EQ(param->getValue(), 0.1f);
  // One code for each move and none for press or release, while the host sees a single begin and
  // end around the whole drag.
  EXPECT_EQ(fromParam.codes, (std::vector<int>{1, 1}));
  EXPECT_EQ(fromView.codes, (std::vector<int>{1, 1}));
  EXPECT_EQ(panel.editor.log.events, (std::vector<std::string>{"begin 100", "end 100"}));
  // The parameter lives in the rig, which outlives this local observer, so it must let go of it
  // first.
  param->removeObserver(&fromParam);
}

// A switch pressed (momentary or toggle) redraws itself, not the panel: a view elsewhere is
// not drawn again. Areas invalidated apart are drawn apart: a view between them is not drawn.
TEST_F(EditorTest, ASwitchPressRedrawsTheSwitchAloneAndAreasInvalidatedApartAreDrawnApart) {
  for (int mode : {3, 4}) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    Rig rig;
    Panel panel;
    ADspParam* param = rig.param(0);
    rig.root.setParamTweakMode(param, mode);
    PluginParamView view(nullptr, &rig.root, param, 10, 10, panel.page);
    std::vector<std::string> drawn;
    // The first probe covers the same rectangle as the knob and so records when that area is
    // drawn; the second stands well away from it.
    panel.page->addView(new Probe(ViewRect(10, 10, 60, 50), &drawn, "switch"));
    panel.page->addView(new Probe(ViewRect(200, 150, 240, 170), &drawn, "elsewhere"));
    panel.paint();
    // The first paint draws both probes; only what the click causes is to be counted.
    drawn.clear();
    HWND w = panel.frame->window();
    SendMessageA(w, WM_LBUTTONDOWN, MK_LBUTTON, at(30, 30));
    SendMessageA(w, WM_LBUTTONUP, 0, at(30, 30));
    panel.frame->idle();
    panel.paint();
    // Press and release are followed by one paint, so the switch's area appears once even in the
    // momentary mode, which changes the value twice.
    EXPECT_EQ(drawn, std::vector<std::string>{"switch"});
  }
  Rig rig;
  Panel panel;
  std::vector<std::string> drawn;
  // The middle view lies inside the box that would enclose the other two (10 to 290), so merging
  // both invalid areas into one rectangle would draw it as well.
  const ViewRect left(10, 10, 40, 30), between(60, 10, 240, 30), right(260, 10, 290, 30);
  panel.page->addView(new Probe(left, &drawn, "left"));
  panel.page->addView(new Probe(between, &drawn, "between"));
  panel.page->addView(new Probe(right, &drawn, "right"));
  panel.paint();
  EXPECT_EQ(drawn, (std::vector<std::string>{"left", "between", "right"}));
  drawn.clear();
  panel.frame->invalidateRect(left);
  panel.frame->invalidateRect(right);
  panel.paint();
  EXPECT_EQ(drawn, (std::vector<std::string>{"left", "right"}));
}

TEST_F(EditorTest, MeterOrientationsLightTheirRowsOfATwoFrameStrip) {
  // Frame 0 of "meter-002.bmp" is blue, frame 1 (lit) red; 10 x 20 each.
  const uint32_t unlit = 0x000AC8, lit = 0xC80E00;
  struct Case {
    const char* what;
    bool fromTop;
    int firstLitRow, endLitRow;
  } cases[] = {
      {"A fills from the bottom", false, 15, 20},
      {"B lights the top rows", true, 0, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig;
    Panel panel;
    ADspParam* meter = rig.param(1);
    rig.root.setParamViewBitmap(meter, 0, "meter-002.bmp");
    meter->setValue(0.25f, NotifyCode::ValueChanged);
    // At 0.25 of 20 rows the border is 5 rows from the bottom. Without fromTop those 5 rows (15 to
    // 19) are lit; with it the other 15 (0 to 14) are.
    PluginVuMeterView view(nullptr, &rig.root, meter, 20, 20, panel.page, c.fromTop);
    ASSERT_EQ(view.frameCount(), 2);
    const float shown = meter->normalizedAt(0);
    // The row limits in the table hold only for a shown value of 0.25.
    ASSERT_FLOAT_EQ(shown, 0.25f);
    panel.paint();
    Pixels p = readPixels(panel.frame->backBuffer());
    for (int row = 0; row < 20; ++row) {
      const bool on = row >= c.firstLitRow && row < c.endLitRow;
      EXPECT_EQ(p.at(25, 20 + row), on ? lit : unlit) << "row " << row;
    }
  }
}

TEST_F(EditorTest, StripsComeFromTheTweakEntryOrTheDefaultForTheKind) {
  Rig rig;
  Panel panel;
  rig.root.setParamViewBitmap(rig.param(1), 0, "absent-012.bmp");
  // Parameter 4 has no strip named here, and the meter view falls back to the meter strip, where
  // the knob view of parameter 0 falls back to the knob strip.
  PluginVuMeterView meter(nullptr, &rig.root, rig.param(4), 0, 0, panel.page, false);
  PluginParamView plain(nullptr, &rig.root, rig.param(0), 0, 60, panel.page);
  PluginParamView missing(nullptr, &rig.root, rig.param(1), 0, 120, panel.page);
  EXPECT_EQ(meter.bitmapName(), "m-meterLED1-037.bmp");
  EXPECT_EQ(meter.frameCount(), 37);
  EXPECT_EQ(plain.bitmapName(), "knob-060.bmp");
  EXPECT_EQ(plain.frameCount(), 60);
  EXPECT_EQ(missing.bitmapName(), "knob-060.bmp");
  // The fallback is also written back to the module's entry, replacing the name that could not be
  // found.
  EXPECT_EQ(rig.root.getParamViewBitmap(rig.param(1), 0), "knob-060.bmp");
  EXPECT_EQ(missing.control()->size(), ViewRect(0, 120, 50, 160));
}

TEST_F(EditorTest, AKnobWithTheMouseDisabledDrawsNothing) {
  Rig rig;
  Panel panel;
  PluginParamView view(nullptr, &rig.root, rig.param(0), 10, 10, panel.page);
  panel.paint();
  EXPECT_EQ(readPixels(panel.frame->backBuffer()).at(30, 30), 0x000AC8u);  // frame 0
  view.control()->setMouseEnabled(false);
  // The whole frame is painted again, so that no pixel of the knob drawn before can be left over.
  panel.frame->invalidate();
  panel.paint();
  EXPECT_EQ(readPixels(panel.frame->backBuffer()).at(30, 30), 0u);  // the frame's black
}

TEST_F(EditorTest, TheViewFlagOutlinesItsKnob) {
  Rig rig;
  Panel panel;
  PluginParamView view(nullptr, &rig.root, rig.param(0), 10, 10, panel.page);
  view.setFlag(true);
  EXPECT_TRUE(view.control()->isDirty());
  // No area is invalidated by hand: the dirty mark set by the flag, an idle pass and a paint are
  // enough to bring the outline up.
  panel.frame->idle();
  panel.paint();
  Pixels p = readPixels(panel.frame->backBuffer());
  EXPECT_EQ(p.at(10, 30), 0xFFFF00u);  // the outline, inside the left edge
  EXPECT_EQ(p.at(30, 30), 0x000AC8u);  // the strip inside it
}

TEST_F(EditorTest, AnEnumParameterOfFourEntriesStepsInQuarters) {
  Rig rig;
  Panel panel;
  PluginEnumParamView view(nullptr, &rig.root, rig.param(3), 10, 10, panel.page);
  KgAnimKnobHParam* knob = view.control();
  EXPECT_EQ(knob->steps(), 4.0f);
  // Frames are compared by their offset in the strip, so the test does not depend on which frame
  // stands for a quarter.
  auto frameFor = [&](float v) {
    knob->setValue(v);
    return knob->frameOffsetX();
  };
  // 0.26 and 0.49 share the second quarter, 0.51 begins the third, and 0 to 0.24 is the first.
  EXPECT_EQ(frameFor(0.26f), frameFor(0.49f));
  EXPECT_NE(frameFor(0.49f), frameFor(0.51f));
  EXPECT_EQ(frameFor(0.0f), frameFor(0.24f));
}

}  // namespace knobtest
