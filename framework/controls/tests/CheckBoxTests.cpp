/*
 * Tests the check boxes and radio buttons: their fitted width, how clicks and the Space key change
 * the value, which frame of a bitmap strip is shown, and the controls the scheme makes. Boxes are
 * placed in the rig's panel and bound to a value whose changes and reports end up in log_. Mouse
 * tests feed the tracking through a callback per turn, which may move the cursor while the button
 * is down. A fixed-advance measuring device makes the widths exact numbers.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "framework/controls/CheckBox.h"
#include "framework/views/KeyCode.h"
#include "framework/controls/TextMeasure.h"
#include "framework/controls/tests/PressRig.h"
#include "framework/controls/tests/FixedAdvanceDevice.h"
#include "framework/views/Bitmap.h"

namespace check_box_tests {

using control_rig::Log;
using controls_test_support::FixedAdvanceDevice;

// Records the bitmap parts drawn besides the texts.
class BitmapDevice : public FixedAdvanceDevice {
 public:
  void drawBitmap(UBitmap*, const URect& src, const URect& dst, int mode) override {
    sources.push_back(src);
    targets.push_back(dst);
    modes.push_back(mode);
  }
  // The three lists run in parallel: equal indexes belong to the same drawBitmap call.
  std::vector<URect> sources, targets;
  std::vector<int> modes;
};

// A stand-in for the modal dialog: its class answers "UModalDialog" when asked.
class DialogStandIn : public UPanel {
 public:
  DialogStandIn() : UPanel(URect(560, 200, 760, 300), UWindow::kCaption, "dialog") {}
  bool isKindOf(const char* name) const override {
    return cmNameEquals(name, "UModalDialog") || UPanel::isKindOf(name);
  }
};

// Counts the keys that reach it.
class KeyCountingCheckBox : public UCheckBox {
 public:
  using UCheckBox::UCheckBox;
  // Counts before passing the key on, so a key that the box refuses is counted too. The wait in
  // the Space test relies on this for the panel, where the value does not change.
  bool onKeyDown(const UKeyCode& key) override {
    ++keys;
    return UCheckBox::onKeyDown(key);
  }
  int keys = 0;
};

class CheckBoxes : public control_rig::Rig {
 protected:
  void SetUp() override {
    Rig::SetUp();
    registerCheckBoxes();
    measure_ = new FixedAdvanceDevice;
    setMeasuringDevice(measure_);
  }
  // Undoes SetUp in reverse. The global pointer to the measuring device is cleared before the
  // device is released, and the base rig goes last.
  void TearDown() override {
    setMeasuringDevice(nullptr);
    measure_->release();
    Rig::TearDown();
  }
  FixedAdvanceDevice* measure_ = nullptr;
};

TEST_F(CheckBoxes, ConstructionFitsTheTitlePlusTheBoxPlus26) {
  // At 16 by 60 the strip holds six frames, each 10 high. Its width of 16 is the box width in the
  // two bitmap cases.
  UBitmap* strip = UBitmap::createDibSection(16, 60);
  // The expected width is the title plus the box plus 26, for instance 30 + 13 + 26 = 69. Without
  // a title the box plus 1 remains, 14 or 17. The custom and cross kinds add no box width, which
  // gives 56. All the boxes are made along with the table, and the loop releases them.
  struct Case {
    const char* what;
    UCheckBoxBase* made;
    int32_t width;
  };
  UValue* v = value(0, 1, 0);
  // "Check" measures 30.
  const Case cases[] = {
      {"UCheckBox", new UCheckBox(URect(10, 10, 200, 30), v, "Check"), 30 + 13 + 26},
      {"UCheckBox untitled", new UCheckBox(URect(10, 10, 200, 30), v, ""), 14},
      {"URadioButton", new URadioButton(URect(10, 10, 200, 30), v, "Check"), 30 + 13 + 26},
      {"UCustomCheckBox", new UCustomCheckBox(URect(10, 10, 200, 30), v, "Check"), 30 + 26},
      {"UCustomRadioButton", new UCustomRadioButton(URect(10, 10, 200, 30), v, "Check"), 30 + 26},
      {"UCrossCheckBox", new UCrossCheckBox(URect(10, 10, 200, 30), v, "Check"), 30 + 26},
      {"UBitmapCheckBox", new UBitmapCheckBox(URect(10, 10, 200, 30), v, "Check", strip), 30 + 16 + 26},
      {"UBitmapRadioButton", new UBitmapRadioButton(URect(10, 10, 200, 30), v, "", strip), 17},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.made->getFrameRect().getWidth(), c.width) << c.what;
    EXPECT_EQ(c.made->getFrameRect().left, 10) << c.what;
    c.made->release();
  }
  auto* placed = place(new UCheckBox(URect(10, 10, 20, 30), v, "Check"));
  // The new title has twelve characters and so measures 72. The fit has to widen the box to 111
  // although it already sits in a parent.
  placed->setName("Longer title");
  placed->fitToSubViews(0, 0);
  EXPECT_EQ(placed->getFrameRect().getWidth(), 72 + 13 + 26) << "through the parent";
  EXPECT_STREQ(placed->getClassName(), "UCheckBox");
  UCrossCheckBox cross(URect(0, 0, 10, 10), v, "x");
  // The cross box answers with the name of its base class, and so does its copy. Code that
  // compares class names cannot tell it from the base.
  EXPECT_STREQ(cross.getClassName(), "UCheckBoxBase");
  CmObject* copy = cross.clone();
  EXPECT_STREQ(copy->getClassName(), "UCheckBoxBase");
  copy->release();
  strip->release();
}

TEST_F(CheckBoxes, ClicksToggleOrPushAndAReleaseOutsideChangesNothing) {
  struct Case {
    const char* what;
    uint16_t flags;
    int32_t start;
    bool outside;
    Log expected;
    int32_t end;
  };
  // The log shows that the value is set before its target is told. A push box goes through both
  // steps twice and ends at 0. A radio button that is already checked stays silent, because a
  // click must not uncheck it.
  const Case cases[] = {
      {"toggle on", 0, 0, false, {"set 1", "report 1"}, 1},
      {"toggle off", 0, 1, false, {"set 0", "report 0"}, 0},
      {"outside", 0, 0, true, {}, 0},
      {"push", UCheckBoxBase::kPush, 0, false, {"set 1", "report 1", "set 0", "report 0"}, 0},
      {"checked radio", UCheckBoxBase::kRadio, 1, false, {}, 1},
      {"unchecked radio", UCheckBoxBase::kRadio, 0, false, {"set 1", "report 1"}, 1},
  };
  for (const Case& c : cases) {
    UValue* v = value(0, 1, c.start);
    auto* box = place(new UCheckBox(URect(10, 10, 100, 30), v, "Box"));
    box->setCheckFlags(c.flags);
    // Drops whatever making the value and placing the box may have logged, so only the click is
    // compared.
    log_.clear();
    // The callback runs while the mouse is being tracked. From turn 3 on it holds the cursor far
    // outside the 90 by 20 box, so the release happens there and the value keeps its start.
    postClick(box, UPoint(5, 5), 40, [&](uint32_t t, control_rig::RigClock& clock) {
      if (c.outside && t >= 3) clock.cursor = screen(box, UPoint(300, 300));
    });
    EXPECT_EQ(log_, c.expected) << c.what;
    EXPECT_EQ(v->getValue(), c.end) << c.what;
    EXPECT_FALSE(box->isHighlighted());
    panel_->removeSubView(box);
  }
  UValue* v = value(0, 1, 0);
  auto* disabled = place(new UCheckBox(URect(10, 10, 100, 30), v, "Box"));
  // With the value disabled the press is still answered with true but reaches neither the value
  // nor its target.
  v->setEnabled(false);
  log_.clear();
  EXPECT_TRUE(disabled->onMouseDown(UPoint(5, 5)));
  EXPECT_TRUE(log_.empty());
}

TEST_F(CheckBoxes, SpaceTogglesOnlyInAModalDialog) {
  auto* dialog = new DialogStandIn;
  struct Case {
    UWindow* window;
    uint16_t flags;
    int32_t start;
    int32_t end;
  };
  // The same box behaves differently by window: only the one that says it is a modal dialog lets
  // Space toggle. A checked radio button stays at 1 even there.
  const Case cases[] = {
      {dialog, 0, 0, 1}, {dialog, 0, 1, 0}, {dialog, UCheckBoxBase::kRadio, 1, 1},
      {panel_, 0, 0, 0},
  };
  ASSERT_TRUE(dialog->open());
  for (const Case& c : cases) {
    UValue* v = value(0, 1, c.start);
    auto* box = new KeyCountingCheckBox(URect(10, 10, 100, 30), v, "Box");
    box->setCheckFlags(c.flags);
    c.window->addSubView(box);
    controller_->setFocusView(box);
    ASSERT_EQ(controller_->getFocusView(), box);
    // The key is posted so that it travels through the message loop and the focus like a real one.
    // The low word of the parameter is the repeat count 1, and the scan code sits from bit 16 up.
    ASSERT_TRUE(PostMessageA(HWND(c.window->getNativeWindow()), WM_KEYDOWN, VK_SPACE,
                             LPARAM(1 | (MapVirtualKeyA(VK_SPACE, 0) << 16))));
    ASSERT_TRUE(window_test_support::pumpUntil(*controller_, [&] { return box->keys > 0; }))
        << "the Space reached the box";
    EXPECT_EQ(box->keys, 1);
    EXPECT_EQ(v->getValue(), c.end) << (c.window == dialog ? "dialog" : "panel") << " " << c.start;
    // This direct call skips the message loop and checks the answer alone. In the dialog it is
    // true even for the checked radio button, whose value does not move. It can toggle the value
    // once more, which is why the start is restored next.
    EXPECT_EQ(box->onKeyDown(UKeyCode(' ', 7, 0)), c.window == dialog);
    v->setValue(c.start);
    EXPECT_FALSE(box->onKeyDown(UKeyCode(0, 4, 0))) << "only Space";
    // Takes the focus away before the box is removed, so the next row starts without a focus view.
    controller_->setFocusView(nullptr);
    c.window->removeSubView(box);
  }
  dialog->close();
  dialog->release();
}

TEST_F(CheckBoxes, ABitmapCheckBoxDrawsFrameZeroToFiveOfItsStrip) {
  UBitmap* strip = UBitmap::createDibSection(16, 60);
  struct Case {
    int32_t value;
    bool enabled;
    bool pressed;
    int frame;
  };
  // The frame is three times the value, plus 1 while pressed or 2 when disabled. A checked and
  // pressed box thus shows 3 + 1 = 4.
  const Case cases[] = {
      {0, true, false, 0}, {0, true, true, 1}, {0, false, false, 2},
      {1, true, false, 3}, {1, true, true, 4}, {1, false, false, 5},
  };
  for (const Case& c : cases) {
    UValue* v = value(0, 1, c.value);
    auto* box = place(new UBitmapCheckBox(URect(10, 10, 100, 30), v, "Bits", strip));
    v->setEnabled(c.enabled);
    int frame = box->getFrameIndex();
    if (c.pressed) {
      frame = -1;
      // The pressed look exists only while the mouse is tracked, so the frame is read inside the
      // callback. It must be read before the cursor moves out on the same turn, and the -1 makes
      // sure that just the first reading is kept.
      hold(box, UPoint(5, 5), 40, [&](uint32_t t, control_rig::RigClock& clock) {
        if (t >= 3 && frame < 0) frame = box->getFrameIndex();
        if (t >= 3) clock.cursor = screen(box, UPoint(300, 300));  // let go outside
      });
      box->onMouseDown(UPoint(5, 5));
      letGo();
    }
    EXPECT_EQ(frame, c.frame) << c.value << c.enabled << c.pressed;
    if (!c.pressed) {
      auto* device = new BitmapDevice;
      box->setDrawDevice(device);
      box->draw(URect(0, 0, box->getWidth(), box->getHeight()));
      ASSERT_EQ(device->sources.size(), 1u);
      // Frame 5, for example, is cut from y 50 to 60 of the strip. On the box, 20 high, the 10
      // high frame leaves 5 above and below.
      EXPECT_TRUE(device->sources[0].equals(URect(0, 10 * c.frame, 16, 10 * c.frame + 10)));
      EXPECT_TRUE(device->targets[0].equals(URect(0, 5, 16, 15))) << "centred in 20";
      EXPECT_EQ(device->modes[0], 4);
      // The box lets go of the device before the device is released.
      box->setDrawDevice(nullptr);
      device->release();
    }
    panel_->removeSubView(box);
  }
  strip->release();
}

TEST_F(CheckBoxes, TheSchemeMakesTheStandardCheckBoxAndRadioButton) {
  UValue* v = value(0, 1, 0);
  UView* box = UScheme::makeStandardControl(kCheckBoxControl, URect(0, 0, 50, 20), 0, v, "Box");
  UView* radio = UScheme::makeStandardControl(kRadioButtonControl, URect(0, 0, 50, 20), 0, v, "Radio");
  ASSERT_NE(box, nullptr);
  ASSERT_NE(radio, nullptr);
  EXPECT_STREQ(box->getClassName(), "UCheckBox");
  EXPECT_STREQ(radio->getClassName(), "URadioButton");
  // The radio button made by the scheme must carry the radio flag, since that flag is what keeps a
  // click from unchecking it.
  EXPECT_EQ(static_cast<UCheckBoxBase*>(radio)->getCheckFlags(), UCheckBoxBase::kRadio);
  EXPECT_EQ(static_cast<UControl*>(box)->getValue(), v);
  EXPECT_TRUE(box->wantsFocus());
  // Neither control was added to a parent, so the test still owns both and has to release them.
  box->release();
  radio->release();
}

}  // namespace check_box_tests
