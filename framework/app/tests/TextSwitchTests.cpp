/*
 * Checks how text switches draw, press, resize and edit their titles by reading recorded numbers
 * rather than pixels. The fixture puts a recording scheme and a fixed-advance measuring device in
 * place for the whole process, and both must be undone before they are released. Drawing tests
 * call draw directly and read what the scheme or a drawing device noted. Press tests set up a hold
 * script first, then call onMouseDown, then letGo, and sample the state from the script's callback
 * while the press is running.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framework/app/TextSwitch.h"
#include "framework/app/tests/SwitchRig.h"
#include "framework/controls/TextEdit.h"
#include "framework/controls/TextMeasure.h"
#include "framework/controls/tests/FixedAdvanceDevice.h"
#include "framework/io/Messenger.h"
#include "framework/views/Controller.h"

namespace text_switch_tests {

using controls_test_support::FixedAdvanceDevice;
using switch_rig::Rig;

// Records the faces and frames the switches ask for, and the named colours they look up.
class RecordingScheme : public UScheme {
 public:
  // Keeps just the type number and paints nothing, so a face can be compared as an integer.
  bool drawStandardElement(UDrawPort&, const URect&, int type, const char*) override {
    faces.push_back(type);
    return true;
  }
  void drawButtonFrame(UDrawPort&, const URect& rect, bool on) override {
    frames.push_back(on ? "on" : "off");
    frameRects.push_back(rect);
  }
  // The override is const, which is why the list it appends to is mutable. The answer still comes
  // from the base class, so recording a name does not change the colour found.
  bool getColorByName(const char* name, UColor& out) const override {
    asked.push_back(name);
    return UScheme::getColorByName(name, out);
  }
  std::vector<int> faces;
  std::vector<std::string> frames;
  std::vector<URect> frameRects;
  mutable std::vector<std::string> asked;
};

class TextSwitches : public Rig {
 protected:
  void SetUp() override {
    Rig::SetUp();
    recording_ = new RecordingScheme;
    UScheme::setCurrent(recording_);
    measure_ = new FixedAdvanceDevice;
    setMeasuringDevice(measure_);
  }
  // The device and the scheme are each uninstalled before their reference is released, so the
  // globals never point at an object that may be gone. Rig::TearDown runs last because scheme_ is
  // inherited from Rig and is still needed here.
  void TearDown() override {
    setMeasuringDevice(nullptr);
    measure_->release();
    UScheme::setCurrent(scheme_);
    recording_->release();
    Rig::TearDown();
  }
  // The face drawn last while the switch is held inside.
  int faceWhilePressed(UView* view) {
    int seen = -1;
    // Reading starts at t = 3, giving the press time to be drawn. The test on seen keeps the first
    // reading, and -1 is returned if no face was ever recorded.
    hold(view, UPoint(5, 5), 40, [&](uint32_t t, switch_rig::RigClock&) {
      if (t >= 3 && seen < 0 && !recording_->faces.empty()) seen = recording_->faces.back();
    });
    view->onMouseDown(UPoint(5, 5));
    letGo();
    return seen;
  }
  // Draws in the view's own coordinates and reads the end of the shared list. A draw that adds no
  // face therefore returns the face of an earlier draw, and -1 appears just when the list is
  // empty.
  int idleFace(UView* view) {
    view->draw(URect(0, 0, view->getWidth(), view->getHeight()));
    return recording_->faces.empty() ? -1 : recording_->faces.back();
  }
  RecordingScheme* recording_ = nullptr;
  FixedAdvanceDevice* measure_ = nullptr;
};

TEST_F(TextSwitches, TheSchemeFaceShowsOnXorPressedForOnOffAndOnOrPressedOtherwise) {
  struct Case {
    int32_t kind;
    int32_t start;
    int idle;
    int pressed;
    int after;
  };
  // Example: the on/off switch starting at 1 idles with face 6, shows 4 while pressed because on
  // xor pressed is false, and keeps 4 because its value is now 0. The push row falls back to 4 on
  // release, while the kOn row keeps 5 since its value stays on.
  const Case cases[] = {
      {USwitchBase::kPush, 0, 4, 5, 4},
      {USwitchBase::kOnOff, 1, 6, 4, 4},
      {USwitchBase::kOnOff, 0, 4, 6, 6},
      {USwitchBase::kOn, 0, 4, 5, 5},
      {USwitchBase::kButton, 0, 4, 5, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + " at " + std::to_string(c.start));
    UValue* v = value(0, 1, c.start);
    auto* sw = place(new UTextSwitch(URect(10, 10, 90, 30), nullptr, "Go", c.kind, v));
    EXPECT_EQ(idleFace(sw), c.idle);
    EXPECT_EQ(faceWhilePressed(sw), c.pressed);
    EXPECT_EQ(idleFace(sw), c.after);
    // Each switch uses the same rectangle, so the old one is taken out before the next is placed.
    panel_->removeSubView(sw);
  }
  // The value is 1 here, so face 4 shows that this kind ignores its value when idle.
  UValue* off = value(0, 1, 1);
  auto* offSwitch = place(new UTextSwitch(URect(10, 10, 90, 30), nullptr, "Off", USwitchBase::kOff, off));
  EXPECT_EQ(idleFace(offSwitch), 4) << "an off switch always shows the plain face";
  // The list still holds faces from the rows above, so it must be emptied for the check below to
  // mean anything.
  recording_->faces.clear();
  auto* bare = place(new UTextSwitch(URect(10, 40, 90, 60), nullptr, "Bare", USwitchBase::kNoDraw, off));
  idleFace(bare);
  EXPECT_TRUE(recording_->faces.empty()) << "nodraw: no face";
}

TEST_F(TextSwitches, ANonzeroTextOffsetAlignsTheTitleLeftOrTopFromTheOffset) {
  struct Case {
    UPoint offset;
    int32_t style;
    URect rect;
    int align;
  };
  // The switch is 80 by 20 in its own coordinates. A horizontal offset of 4 shifts both edges,
  // 0..80 to 4..84, and sets align bit 1; a vertical one does the same with bit 0x10, and both
  // together give 0x11. The rollover row moves the left edge to 3 but leaves the right at 80. In
  // the push row (4, 0, 84, 20) becomes (5, 1, 85, 21).
  const Case cases[] = {
      {UPoint(0, 0), USwitchBase::kOnOff, URect(0, 0, 80, 20), 0},
      {UPoint(4, 0), USwitchBase::kOnOff, URect(4, 0, 84, 20), 1},
      {UPoint(0, 3), USwitchBase::kOnOff, URect(0, 3, 80, 23), 0x10},
      {UPoint(4, 3), USwitchBase::kOnOff, URect(4, 3, 84, 23), 0x11},
      {UPoint(0, 0), USwitchBase::kOnOff | USwitchBase::kRolloverFrames, URect(3, 0, 80, 20), 0},
      {UPoint(4, 0), USwitchBase::kPush, URect(5, 1, 85, 21), 1},  // on: moved by (1, 1)
  };
  for (const Case& c : cases) {
    UValue* v = value(0, 1, 1);
    // This switch is never placed in the panel, so the test releases its own reference at the end
    // of each row.
    auto* sw = new UTextSwitch(URect(10, 10, 90, 30), nullptr, "Title", c.style, v);
    auto* device = new FixedAdvanceDevice;
    sw->setDrawDevice(device);
    sw->setTextOffset(c.offset);
    sw->onMouseEnter(UPoint(1, 1));
    sw->draw(URect(0, 0, 80, 20));
    ASSERT_EQ(device->texts.size(), 1u);
    EXPECT_EQ(device->texts[0].text, "Title");
    EXPECT_TRUE(device->texts[0].rect.equals(c.rect))
        << c.offset.x << "," << c.offset.y << " -> " << device->texts[0].rect.left << ","
        << device->texts[0].rect.top;
    EXPECT_EQ(device->texts[0].align, c.align);
    EXPECT_EQ(int(sw->getTextFlags()), c.align) << "the flags stay set";
    device->release();
    sw->release();
  }
}

TEST_F(TextSwitches, FittingWidensToTheTitlePlus25AroundTheAttachedEdge) {
  struct Case {
    uint32_t attach;
    URect frame;
  };
  // "0123456789" measures 60: the switch needs 85.
  const Case cases[] = {
      {UView::kAttachLeft, URect(100, 10, 185, 30)},
      {UView::kAttachRight, URect(55, 10, 140, 30)},
      {UView::kAttachLeft | UView::kAttachRight, URect(77, 10, 162, 30)},
      {0, URect(77, 10, 162, 30)},
  };
  // The width becomes 60 + 25 = 85. Attached left, 100 stays and the right edge is 185; attached
  // right, 140 stays and the left edge is 140 - 85 = 55. With both or neither the switch grows
  // about its centre: 120 - 42.5 = 77.5, cut to 77, and 77 + 85 = 162.
  for (const Case& c : cases) {
    UValue* v = value(0, 1, 0);
    auto* sw = place(new UTextSwitch(URect(100, 10, 140, 30), nullptr, "0123456789", 0, v));
    sw->setAttachment(c.attach);
    sw->fitToSubViews(0, 0);
    EXPECT_TRUE(sw->getFrameRect().equals(c.frame))
        << c.attach << ": " << sw->getFrameRect().left << ".." << sw->getFrameRect().right;
    panel_->removeSubView(sw);
  }
  UValue* v = value(0, 1, 0);
  UTextSwitch wide(URect(0, 0, 200, 20), nullptr, "0123456789", 0, v);
  wide.fitToTitle();
  EXPECT_EQ(wide.getFrameRect().getWidth(), 200) << "never narrower";
  // An empty title does not get the 25 of padding either, so the width of 10 survives.
  UTextSwitch untitled(URect(0, 0, 10, 20), nullptr, "", 0, v);
  untitled.fitToTitle();
  EXPECT_EQ(untitled.getFrameRect().getWidth(), 10);
}

TEST_F(TextSwitches, ADoubleClickEditsTheTitleInPlaceUntilTheEditIsCommitted) {
  UValue* v = value(0, 1, 0);
  auto* sw = place(new UTextSwitch(URect(10, 10, 110, 30), nullptr, "Name",
                                   USwitchBase::kOnOff | USwitchBase::kClickThrough, v));
  // A single click: the double-click time has passed at once, the press acts and is not taken.
  clock_.ticks = GetTickCount() + 100000;
  hold(sw, UPoint(5, 5), 3);
  EXPECT_FALSE(sw->onMouseDown(UPoint(5, 5)));
  letGo();
  EXPECT_EQ(v->getValue(), 1);
  EXPECT_EQ(sw->getEditControl(), nullptr);

  // Setting the clock back to the real tick count leaves the double-click time still open, so this
  // click can count as a double one.
  clock_.ticks = GetTickCount();
  postClick(sw, UPoint(5, 5), 3, nullptr, 2);
  UTextEdit* edit = sw->getEditControl();
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->getParent(), sw);
  EXPECT_TRUE(edit->getFrameRect().equals(URect(0, 0, 100, 20)));
  // The edit works on the title's own value object, so committing it changes the title without a
  // copy back.
  EXPECT_EQ(edit->getValue(), sw->getTitleValue());
  EXPECT_EQ(controller_->getFocusView(), edit);
  HWND cell = edit->getCell().getEditWindow();
  ASSERT_NE(cell, nullptr);
  SetWindowTextA(cell, "Renamed");
  // The low word of lParam is the repeat count, 1, and the scan code sits from bit 16 up, as in a
  // real key press.
  PostMessageA(cell, WM_KEYDOWN, VK_RETURN, 1 | LPARAM(MapVirtualKeyA(VK_RETURN, 0) << 16));
  // The edit control is not gone at once after Return; messages have to be pumped until the switch
  // drops it.
  ASSERT_TRUE(window_test_support::pumpUntil(*controller_, [&] { return sw->getEditControl() == nullptr; }));
  EXPECT_STREQ(sw->getName().text(), "Renamed");
  EXPECT_EQ(sw->getSubViewCount(), 0);
}

TEST_F(TextSwitches, ASwitchDestroyedWithTheRemovalQueuedDropsIt) {
  UValue* v = value(0, 1, 0);
  auto* sw = place(new UTextSwitch(URect(10, 10, 110, 30), nullptr, "Name",
                                   USwitchBase::kOnOff | USwitchBase::kClickThrough, v));
  clock_.ticks = GetTickCount();
  postClick(sw, UPoint(5, 5), 3, nullptr, 2);
  UTextEdit* edit = sw->getEditControl();
  ASSERT_NE(edit, nullptr);
  edit->changed(UValue::kHintChanged);  // the edit ends: the removal is queued
  FMessenger* messenger = FMessenger::instance();
  EXPECT_TRUE(messenger->hasPendingMessages(sw));
  // The edit may still hold the focus, so the focus is cleared before its parent goes away.
  controller_->setFocusView(nullptr);
  // The base pointer is taken while the switch is alive; after the removal it serves as an address
  // to compare and must not be dereferenced.
  FUnknown* gone = sw;
  panel_->removeSubView(sw);
  EXPECT_FALSE(messenger->hasPendingMessages(gone)) << "only its address is compared";
  // Runs the message loop a few turns, so a removal still queued for the destroyed switch would be
  // delivered here.
  for (int i = 0; i < 5; ++i) controller_->processNextMessage();
}

TEST_F(TextSwitches, ARolloverNoDrawButtonStaysHiddenUntilEntered) {
  UValue* v = value(0, 1, 0);
  auto* button = place(new UTransparentButton(URect(10, 10, 60, 30), v, nullptr,
                                              USwitchBase::kPush | USwitchBase::kRolloverFrames |
                                                  USwitchBase::kNoDraw,
                                              "Hover"));
  auto* device = new FixedAdvanceDevice;
  button->setDrawDevice(device);
  button->draw(URect(0, 0, 50, 20));
  EXPECT_TRUE(recording_->frames.empty());
  EXPECT_TRUE(device->texts.empty());
  EXPECT_TRUE(button->onMouseEnter(UPoint(2, 2)));
  button->draw(URect(0, 0, 50, 20));
  EXPECT_EQ(recording_->frames, (std::vector<std::string>{"off"}));
  // The frame is drawn one unit short on the right and bottom: 49 by 19 in a 50 by 20 button.
  EXPECT_TRUE(recording_->frameRects.back().equals(URect(0, 0, 49, 19)));
  EXPECT_NE(std::find(recording_->asked.begin(), recording_->asked.end(), "rolloverButton"),
            recording_->asked.end());
  ASSERT_EQ(device->texts.size(), 1u);
  EXPECT_EQ(device->texts[0].text, "Hover");
  EXPECT_EQ(device->texts[0].align, 0) << "centred without an icon";
  button->onMouseLeave(UPoint(100, 100));
  recording_->frames.clear();
  button->draw(URect(0, 0, 50, 20));
  EXPECT_TRUE(recording_->frames.empty()) << "hidden again";
  device->release();

  // Hovering alone is not enough: without kRolloverFrames, the same enter and draw leave the
  // device with no text.
  auto* plainNoDraw = new UTransparentButton(URect(0, 0, 50, 20), "Never", USwitchBase::kNoDraw);
  auto* other = new FixedAdvanceDevice;
  plainNoDraw->setDrawDevice(other);
  plainNoDraw->onMouseEnter(UPoint(2, 2));
  plainNoDraw->draw(URect(0, 0, 50, 20));
  EXPECT_TRUE(other->texts.empty()) << "nodraw without rollover never draws";
  other->release();
  plainNoDraw->release();
}

TEST_F(TextSwitches, AStateTextSwitchShowsItsOnTextWhilePressed) {
  UValue* v = value(0, 1, 0);
  auto* sw = place(new UStateTextSwitch(URect(10, 10, 90, 30), nullptr, "Off", "On", USwitchBase::kPush, v));
  EXPECT_STREQ(sw->currentText(), "Off");
  // Holds the pointer returned during the press and compares it after letGo, so the text must
  // outlive the press.
  const char* pressed = nullptr;
  hold(sw, UPoint(5, 5), 40, [&](uint32_t t, switch_rig::RigClock&) {
    if (t >= 3 && !pressed) pressed = sw->currentText();
  });
  sw->onMouseDown(UPoint(5, 5));
  letGo();
  EXPECT_STREQ(pressed, "On");
  EXPECT_STREQ(sw->currentText(), "Off");
  auto* rolled = new UStateTextSwitch(URect(0, 0, 80, 20), nullptr, "Off", "On",
                                      USwitchBase::kPush | USwitchBase::kRolloverFrames, v);
  // The same kPush kind gave a text above; adding the option bit turns the result into null, so
  // code that uses currentText has to accept null.
  EXPECT_EQ(rolled->currentText(), nullptr) << "an option bit: no text";
  rolled->release();
}

}  // namespace text_switch_tests
