#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/app/Action.h"
#include "framework/app/Switch.h"
#include "framework/app/tests/SwitchRig.h"
#include "framework/base/MetaClass.h"
#include "framework/skin/DIBitmap.h"
#include "framework/skin/ViewFactory.h"
#include "framework/views/Bitmap.h"
#include "framework/views/Controller.h"
#include "framework/views/KeyCode.h"

namespace switch_tests {

using switch_rig::Log;
using switch_rig::Rig;

// The menu hook is a plain function pointer and cannot capture the fixture, so it finds the log
// through this pointer. It is null outside a test.
Log* gMenuLog = nullptr;

// The option menus' part: picks entry 1 inside an edit bracket.
void pickSecondEntry(UValue* value, const UPoint&, bool menuBreak, bool noTick) {
  // Records both flags in the entry, for example "menu break no tick" for kind 6, so the tables
  // can tell the two menu kinds apart.
  if (gMenuLog) gMenuLog->push_back(std::string("menu") + (menuBreak ? " break" : "") + (noTick ? " no tick" : ""));
  value->beginEdit();
  value->setValueUpdating(1, true);
  value->endEdit();
}

// A 32-bit strip of `frames` frames, w x h each; alpha 0 on the left half of every frame.
UDIBitmap* makeStrip(int32_t w, int32_t h, int frames) {
  // The frames are stacked downwards: a 20 x 10 strip with 4 frames is 20 x 40. In each frame the
  // pixels with x from 0 to 9 are transparent and those from 10 to 19 opaque. The caller owns the
  // returned reference.
  auto* strip = new UDIBitmap(UPoint(w, h * frames), 32, nullptr);
  for (int32_t y = 0; y < h * frames; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(strip->rowAt(y));
    for (int32_t x = 0; x < w; ++x) row[x] = x < w / 2 ? 0x00000000u : 0xFF808080u;
  }
  strip->pixelsChanged();
  return strip;
}

class Switches : public Rig {
 protected:
  void SetUp() override {
    Rig::SetUp();
    gMenuLog = &log_;
    setSwitchValueMenu(&pickSecondEntry);
  }
  void TearDown() override {
    // The hook is removed before its log pointer is cleared and before the rig is torn down, so
    // the menu function is not left installed with a log that is going away.
    setSwitchValueMenu(nullptr);
    gMenuLog = nullptr;
    Rig::TearDown();
  }
};

// Indexes modeNames and modeBits below, so the order must match. kBrackets adds no style bit; it
// changes the value instead.
enum Mode { kPlain, kImmediate, kClickThrough, kBrackets };

// What one kind is expected to do for a press. Besides the values, a row says whether the press
// waits for the release and who writes the edit brackets, because the expected log for each mode
// is put together from these fields.
struct KindCase {
  int32_t kind;
  int32_t maximum;
  int32_t start;
  bool tracks;        // a plain press waits for the release
  bool bracketsWrap;  // an edit-bracketed value gets Begin/End around the step
  Log acts;           // after the press listener
  int32_t end;
  Log bracketedActs;  // when an edit-bracketed value differs (the menu's own bracket reports)
};

// Each row is a kind, and the log strings are in the order of the calls. Kind 0 goes to 1 and back
// with a report for both, while kind 4 goes back without one. Kind 8 steps from 1 to 2 in a range
// up to 3. An empty last column means that acts also holds for an edit-bracketed value.
const KindCase kKinds[] = {
    {0, 1, 0, true, true, {"set 1", "report 1", "set 0", "report 0"}, 0, {}},
    {1, 1, 0, true, true, {"event 4", "set 1", "report 1"}, 1, {}},
    {2, 1, 0, true, false, {"event 4", "set 1", "report 1"}, 1, {}},
    {3, 1, 1, false, false, {"event 5", "set 0", "report 0"}, 0, {}},
    {4, 1, 0, true, true, {"set 1", "report 1", "set 0"}, 0, {}},
    {5, 1, 0, false, false, {"menu break", "BeginEdit", "set 1", "report 1", "EndEdit"}, 1,
     {"menu break", "BeginEdit", "report 0", "set 1", "report 1", "EndEdit", "report 1"}},
    {6, 1, 0, false, false, {"menu break no tick", "BeginEdit", "set 1", "report 1", "EndEdit", "set 0"}, 0,
     {"menu break no tick", "BeginEdit", "report 0", "set 1", "report 1", "EndEdit", "report 1", "set 0"}},
    {7, 1, 0, false, true, {"set 1", "report 1", "set 0", "report 0"}, 0, {}},
    {8, 3, 1, true, true, {"set 2", "report 2"}, 2, {}},
    {9, 1, 0, false, false, {"mouse down 5"}, 0, {}},
};

// Runs ten kinds in four modes with the cursor staying inside or leaving, 80 presses in all. The
// expected log is built from the table row rather than written out for each combination.
TEST_F(Switches, EveryKindActsOnItsPressAsTheModeSays) {
  const char* modeNames[] = {"plain", "immediate", "clickthrough", "brackets"};
  const int32_t modeBits[] = {0, USwitchBase::kImmediate, USwitchBase::kClickThrough, 0};
  for (const KindCase& c : kKinds) {
    for (int mode = kPlain; mode <= kBrackets; ++mode) {
      for (bool outside : {false, true}) {
        SCOPED_TRACE(std::to_string(c.kind) + " " + modeNames[mode] + (outside ? " outside" : " inside"));
        UValue* v = value(0, c.maximum, c.start);
        if (mode == kBrackets) v->setEditBracketed(true);
        auto* sw = place(new USwitch(URect(10, 10, 50, 30), v, nullptr, c.kind | modeBits[mode]));
        target_.expectedControl = sw;
        takeEvents(sw);
        log_.clear();
        // The button is held for 40 ticks; in the outside runs the cursor leaves the switch from
        // tick 3, well before the release.
        hold(sw, UPoint(5, 5), 40, [&](uint32_t t, switch_rig::RigClock& clock) {
          if (outside && t >= 3) clock.cursor = screen(sw, UPoint(200, 200));
        });
        const bool answer = sw->onMouseDown(UPoint(5, 5));
        letGo();

        // The one combination that does nothing is a plain press of a tracking kind that is let go
        // outside. Immediate, click-through and edit-bracketed presses act even when the cursor
        // leaves.
        const bool acts = !(mode == kPlain && outside && c.tracks);
        Log expected;
        if (acts) {
          expected.push_back("press");
          const bool wrap = mode == kBrackets && c.bracketsWrap;
          // The outer bracket also brings a report on each side. Kind 1 with brackets gives press,
          // BeginEdit, report 0, event 4, set 1, report 1, EndEdit, report 1.
          if (wrap) {
            expected.push_back("BeginEdit");
            expected.push_back("report " + std::to_string(c.start));
          }
          const Log& acts = mode == kBrackets && !c.bracketedActs.empty() ? c.bracketedActs : c.acts;
          expected.insert(expected.end(), acts.begin(), acts.end());
          if (wrap) {
            expected.push_back("EndEdit");
            expected.push_back("report " + std::to_string(c.end));
          }
        }
        EXPECT_EQ(log_, expected);
        EXPECT_EQ(v->getValue(), acts ? c.end : c.start);
        // A click-through switch that has acted answers false, so the click is not marked as
        // taken; all other presses here answer true.
        EXPECT_EQ(answer, !(acts && mode == kClickThrough));
        EXPECT_FALSE(sw->isHighlighted()) << "never left pressed";
        panel_->removeSubView(sw);
      }
    }
  }
}

TEST_F(Switches, APostedClickReachesTheSwitchAndNotifyAsksTheTarget) {
  UValue* v = value(0, 1, 0);
  auto* sw = place(new USwitch(URect(10, 10, 50, 30), v, nullptr, USwitchBase::kNotify));
  target_.expectedControl = sw;
  // The target's answer becomes the result of sendSwitchMouseDown: 0 gives false and 1 gives true.
  // A disabled value or a missing target gives false without any message.
  target_.answer = 1;
  postClick(sw, UPoint(4, 4));
  EXPECT_EQ(log_, (Log{"press", "mouse down 5"}));
  log_.clear();
  target_.answer = 0;
  EXPECT_FALSE(sw->sendSwitchMouseDown());
  target_.answer = 1;
  EXPECT_TRUE(sw->sendSwitchMouseDown());
  v->setEnabled(false);
  log_.clear();
  EXPECT_FALSE(sw->sendSwitchMouseDown()) << "disabled: no message";
  EXPECT_TRUE(sw->onMouseDown(UPoint(4, 4))) << "a disabled value swallows the click";
  EXPECT_TRUE(log_.empty());
  v->setEnabled(true);
  v->setTarget(nullptr, 0, false);
  EXPECT_FALSE(sw->sendSwitchMouseDown()) << "no target: no message";
}

// The switch is held for 770 ticks. Reports of 1 come at the press and then 650, 700 and 750 ticks
// later; the next would be due at 800, after the release, which reports 0 instead.
TEST_F(Switches, ARepeatSwitchRepeatsAfter650AndEvery50MillisecondsAndEndsAtTheMinimum) {
  UValue* v = value(0, 1, 0);
  // Outside a window each turn of the holding loop is one millisecond.
  auto* sw = new USwitch(URect(10, 10, 50, 30), v, nullptr, USwitchBase::kRepeat);
  hold(sw, UPoint(5, 5), 770);
  sw->onMouseDown(UPoint(5, 5));
  letGo();
  std::vector<std::string> reports;
  // Keeps the lines that begin with "report", so entries for the press or for setting the value do
  // not count.
  for (const std::string& line : log_)
    if (line.rfind("report", 0) == 0) reports.push_back(line);
  EXPECT_EQ(reports, (Log{"report 1", "report 1", "report 1", "report 1", "report 0"}));
  ASSERT_EQ(target_.times.size(), 5u);
  std::vector<uint32_t> since;
  // Leaves out the first report, which is the reference point, and the last, which belongs to the
  // release and is checked separately.
  for (size_t i = 1; i + 1 < target_.times.size(); ++i) since.push_back(target_.times[i] - target_.times[0]);
  EXPECT_EQ(since, (std::vector<uint32_t>{650, 700, 750}));
  EXPECT_GE(target_.times[4] - target_.times[0], 760u) << "the minimum comes at the release";
  EXPECT_EQ(v->getValue(), 0);
  // This switch was not added to the panel, so the test releases it itself.
  sw->release();
}

// Return differs from a click for several kinds: kind 2 goes back to 0 after the pause instead of
// staying on, and kinds 3, 5, 6 and 8 do nothing. Kind 1 runs the same press path as the mouse,
// which is why its log starts with "press".
TEST_F(Switches, ReturnPressesEachKindForItsPause) {
  struct Case {
    int32_t kind;
    int32_t start;
    Log expected;
    std::vector<uint32_t> reportTimes;  // after the first
  };
  const Case cases[] = {
      {0, 0, {"set 1", "report 1", "set 0", "report 0"}, {130}},
      {1, 0, {"press", "set 1", "report 1"}, {}},
      {2, 0, {"set 1", "report 1", "set 0", "report 0"}, {130}},
      {3, 1, {}, {}},
      {4, 0, {"set 1", "report 1", "set 0"}, {}},
      {5, 0, {}, {}},
      {6, 0, {}, {}},
      {7, 0, {"set 1", "report 1", "set 0", "report 0"}, {130}},
      {8, 0, {}, {}},
      {9, 0, {"mouse down 5"}, {}},
  };
  // Makes a pause move the fake clock forward, so the 130 milliseconds can be measured without
  // waiting for them.
  clock_.pausesAdvance = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    UValue* v = value(0, 1, c.start);
    auto* sw = place(new USwitch(URect(10, 10, 50, 30), v, nullptr, c.kind));
    target_.expectedControl = sw;
    sw->setFocusable(true);
    // The key is posted to the window and not to the switch, so the switch needs the focus to
    // receive it.
    controller_->setFocusView(sw);
    log_.clear();
    target_.times.clear();
    const uint32_t before = clock_.ticks;
    postKey(VK_RETURN);
    EXPECT_EQ(log_, c.expected);
    std::vector<uint32_t> after;
    for (size_t i = 1; i < target_.times.size(); ++i) after.push_back(target_.times[i] - target_.times[0]);
    EXPECT_EQ(after, c.reportTimes);
    // These kinds give at most one report, so there is no second time to compare; the pause is
    // read from the clock instead.
    if (c.kind == 9 || c.kind == 4) {
      EXPECT_GE(clock_.ticks - before, 130u) << "held for the pause";
    }
    EXPECT_FALSE(sw->onKeyDown(UKeyCode(' ', 7, 0))) << "only Return";
    // Focus is taken away before the view is removed, so the controller does not keep a view that
    // is gone as its focus.
    controller_->setFocusView(nullptr);
    panel_->removeSubView(sw);
  }
}

TEST_F(Switches, AModifiedClickSwitchTakesOnlyClicksWithAModifier) {
  UValue* v = value(0, 1, 0);
  auto* sw = place(new USwitch(URect(10, 10, 50, 30), v, nullptr,
                               USwitchBase::kOnOff | USwitchBase::kModifiedClick));
  hold(sw, UPoint(5, 5), 3);
  // Without a modifier the switch answers false, so the click is not swallowed and others may
  // still use it.
  EXPECT_FALSE(sw->onMouseDown(UPoint(5, 5)));
  letGo();
  postClick(sw, UPoint(5, 5));
  EXPECT_EQ(v->getValue(), 0) << "a plain click is not taken";
  clock_.modifiers = 1;
  postClick(sw, UPoint(5, 5));
  EXPECT_EQ(v->getValue(), 1) << "Shift-click";
  EXPECT_EQ(log_.front(), "press 1") << "the listener hears the modifier";
  clock_.modifiers = 0;
}

TEST_F(Switches, AShapedSwitchIgnoresClicksOnTransparentPixelsOfItsFrame) {
  UDIBitmap* strip = makeStrip(20, 10, 4);
  UValue* v = value(0, 1, 0);
  auto* sw = place(new USwitch(URect(10, 10, 10, 10), v, strip, USwitchBase::kOnOff | USwitchBase::kShaped));
  EXPECT_TRUE(sw->getFrameRect().equals(URect(10, 10, 30, 20))) << "sized to one frame";
  struct Case {
    UPoint at;
    int32_t value;
  };
  // The clicks build on each other. With frames 20 wide, x = 2 and x = 3 are transparent and leave
  // the value alone, while x = 15 and x = 18 are opaque and toggle it: 0, 1, 1, 0.
  const Case cases[] = {{UPoint(2, 5), 0}, {UPoint(15, 5), 1}, {UPoint(3, 3), 1}, {UPoint(18, 8), 0}};
  for (const Case& c : cases) {
    postClick(sw, c.at);
    EXPECT_EQ(v->getValue(), c.value) << c.at.x << "," << c.at.y;
  }
  hold(sw, UPoint(2, 5), 3);
  EXPECT_FALSE(sw->onMouseDown(UPoint(2, 5))) << "not taken";
  letGo();
  strip->release();
}

// With rollover the strip has three frames for off and three for on, in the order normal, pressed,
// over; pressed wins over rollover, so on, pressed and over gives 3 + 1 = 4. Without rollover
// there are two frames for each value and the mouse position does not matter, so on and over gives
// 2.
TEST_F(Switches, FramesFollowValueStateAndRollover) {
  struct Case {
    int32_t style;
    int32_t value;
    bool pressed;
    bool over;
    int frame;
  };
  const int32_t onoff = USwitchBase::kOnOff, roll = USwitchBase::kOnOff | USwitchBase::kRolloverFrames;
  const Case cases[] = {
      {roll, 0, false, false, 0}, {roll, 0, true, false, 1}, {roll, 0, false, true, 2},
      {roll, 1, false, false, 3}, {roll, 1, true, true, 4},  {roll, 1, false, true, 5},
      {onoff, 0, false, false, 0}, {onoff, 0, true, false, 1}, {onoff, 1, false, true, 2},
      {onoff, 1, true, false, 3},
  };
  UDIBitmap* six = makeStrip(20, 10, 6);
  UDIBitmap* four = makeStrip(20, 10, 4);
  for (const Case& c : cases) {
    UValue* v = value(0, 1, c.value);
    const bool rollover = (c.style & USwitchBase::kRolloverFrames) != 0;
    auto* sw = place(new USwitch(URect(10, 10, 10, 10), v, rollover ? six : four, c.style));
    EXPECT_EQ(sw->getFrameHeight(), 10);
    EXPECT_EQ(sw->getFrameRect().getHeight(), 10);
    if (c.over) sw->onMouseEnter(UPoint(1, 1));
    if (c.pressed) {
      int seen = -1;
      hold(sw, UPoint(5, 5), 100, [&](uint32_t t, switch_rig::RigClock&) {
        // The pressed frame shows only while the button is down, so it is read once inside the
        // holding loop; after the release it would be too late.
        if (t >= 2 && seen < 0) seen = sw->getFrameIndex();
      });
      sw->onMouseDown(UPoint(5, 5));
      letGo();
      EXPECT_EQ(seen, c.frame) << c.style << " " << c.value << " while pressed";
    } else {
      EXPECT_EQ(sw->getFrameIndex(), c.frame) << c.style << " " << c.value;
    }
    sw->onMouseLeave(UPoint(100, 100));
    EXPECT_FALSE(sw->isMouseOver());
    panel_->removeSubView(sw);
  }
  six->release();
  four->release();
}

TEST_F(Switches, AMultipleSwitchCountsAtLeastOneGroupAndStaysInsideItsStrip) {
  struct Case {
    int32_t minimum, maximum, start;
    int groups;
    int frame;
  };
  // A range of 0 to 3 makes 3 groups of two frames. Value 1 starts at frame 2, and value 3 must
  // stay on the last group at frame 4, since 3 x 2 = 6 would lie past the six frames. A maximum of
  // 0 or below still counts as one group, even for -5 to -2.
  const Case cases[] = {
      {0, 3, 1, 3, 2}, {0, 3, 3, 3, 4}, {0, 0, 0, 1, 0}, {-5, -2, -3, 1, 0}, {0, 3, 0, 3, 0},
  };
  UDIBitmap* strip = makeStrip(20, 10, 6);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.minimum) + ".." + std::to_string(c.maximum));
    UValue* v = value(c.minimum, c.maximum, c.start);
    auto* sw = place(new USwitch(URect(10, 10, 10, 10), v, strip, USwitchBase::kMultiple));
    EXPECT_EQ(sw->getFrameCount(), c.groups);
    EXPECT_EQ(sw->getFrameIndex(), c.frame);
    // The lower edge of the part to be drawn must not pass the end of the strip.
    EXPECT_LE(sw->getFrameHeight() * sw->getFrameIndex() + sw->getHeight(), strip->getHeight());
    sw->invalidate();
    controller_->processNextMessage();  // paints the frame
    panel_->removeSubView(sw);
  }
  UValue* wrap = value(0, 3, 3);
  auto* sw = place(new USwitch(URect(10, 10, 50, 30), wrap, nullptr, USwitchBase::kMultiple));
  postClick(sw, UPoint(5, 5));
  EXPECT_EQ(wrap->getValue(), 0) << "from the maximum to the minimum";
  strip->release();
}

TEST_F(Switches, ABlinkSwitchBlinksEvery250MillisecondsUntilItsBlinkValueGoesOn) {
  UValue* v = value(0, 1, 1);
  UValue* blink = value(0, 1, 0);
  UDIBitmap* strip = makeStrip(20, 10, 4);
  auto* sw = place(new UBlinkSwitch(URect(10, 10, 10, 10), strip, v, blink));
  EXPECT_EQ(sw->getStyle(), USwitchBase::kOnOff | USwitchBase::kImmediate);
  EXPECT_TRUE(sw->isBlinking());
  struct Tick {
    uint32_t at;
    bool lit;
  };
  // The rows fit a period of 500 ticks that is lit in its second half: 1250 % 500 = 250 is still
  // dark, 1251 gives 251 and is lit, and 1500 starts dark again.
  const Tick ticks[] = {{1000, false}, {1250, false}, {1251, true}, {1499, true}, {1500, false}, {1751, true}};
  for (const Tick& t : ticks) {
    clock_.ticks = t.at;
    FMessage idle("Idle");
    EXPECT_EQ(sw->notify(idle), 1);
    EXPECT_EQ(sw->isHighlighted(), t.lit) << t.at;
  }
  blink->setValue(1);
  EXPECT_FALSE(sw->isBlinking());
  EXPECT_FALSE(sw->isHighlighted()) << "stops on the normal frame";
  // Frame 2 is the first of the two frames for on, so the switch shows its value without the
  // pressed look.
  EXPECT_EQ(sw->getFrameIndex(), 2);
  // 1300 % 500 = 300 falls in the lit half, so a switch that still received idle messages would
  // light up here.
  clock_.ticks = 1300;
  for (int i = 0; i < 5; ++i) controller_->processNextMessage();
  EXPECT_FALSE(sw->isHighlighted()) << "no longer an idle receiver";
  // Blinking needs the blink value off and the switch's own value on. Turning the blink value off
  // starts it again, and turning the switch off ends it.
  blink->setValue(0);
  EXPECT_TRUE(sw->isBlinking());
  v->setValue(0);
  EXPECT_FALSE(sw->isBlinking()) << "off: no blinking";
  panel_->removeSubView(sw);
  strip->release();
}

TEST_F(Switches, TheFactoryMakesSwitchesWithTheirActionAndTheActionRunsOnChanges) {
  UValue* v = value(0, 1, 0);
  // The category and name given here come back as the switch's action, which a second call of
  // setAction then renames in place, so pointers held elsewhere stay valid.
  UIViewMaking making;
  making.className = "USwitch";
  making.rect = URect(0, 0, 20, 20);
  making.style = USwitchBase::kOnOff | USwitchBase::kActionOnChange;
  making.value = v;
  making.title = "";
  making.commandCategory = "Edit";
  making.commandName = "Undo";
  UView* made = makeViewByName(making);
  ASSERT_NE(made, nullptr);
  ASSERT_TRUE(made->isKindOf("USwitchBase"));
  auto* sw = static_cast<USwitchBase*>(made);
  ASSERT_NE(sw->getAction(), nullptr);
  EXPECT_STREQ(sw->getAction()->getCategory().text(), "Edit");
  EXPECT_STREQ(sw->getAction()->getName().text(), "Undo");
  GAction* action = sw->getAction();
  sw->setAction("View", "Zoom");
  EXPECT_EQ(sw->getAction(), action) << "renamed, not replaced";
  EXPECT_STREQ(action->getCategory().text(), "View");
  CmObject* copy = sw->clone();
  EXPECT_EQ(static_cast<USwitchBase*>(copy)->getAction(), action) << "shared";
  copy->release();
  // The clone shared the action and gave its reference back, which leaves the one held by the
  // switch.
  EXPECT_EQ(action->getRefCount(), 1);
  // The registry creates objects from a name alone, so each class must be constructible without a
  // rectangle, value or strip.
  for (const char* name : {"USwitchBase", "USwitch", "UIconSwitch", "UBlinkSwitch", "UCustomSwitch"}) {
    CmObject* byName = CmClassRegistry::createObject(name);
    ASSERT_NE(byName, nullptr) << name;
    EXPECT_TRUE(byName->isKindOf("UControl"));
    byName->release();
  }
  sw->release();
}

}  // namespace switch_tests
