/*
 * Tests the text button together with the native Windows button that it creates once its window
 * opens. A press can come from the mouse, a key or a WM_COMMAND sent to the window, and each route
 * ends in the button's value, whose target counts the updates. Other tests follow the frame size,
 * the default button of a dialog, owner drawing and the life of the native control. The fixture
 * installs a scheme and a measuring device as globals, so both must be in place before a button is
 * made.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <vector>

#include "framework/controls/DialogControl.h"
#include "framework/controls/PopupWindow.h"
#include "framework/controls/TextMeasure.h"
#include "framework/controls/tests/FixedAdvanceDevice.h"
#include "framework/views/KeyCode.h"
#include "framework/views/Scheme.h"
#include "framework/views/WindowKinds.h"
#include "framework/views/tests/DrawFixture.h"
#include "framework/views/tests/WindowTestSupport.h"
#include "framework/views/values/ValueKinds.h"

namespace button_tests {

using controls_test_support::FixedAdvanceDevice;
using namespace window_test_support;

class Presses : public CmObject {
 public:
  // Counts notifications and not changes of the value, so a press that leaves the value at its
  // maximum can still be seen.
  void update(CmObject*, int32_t) override { ++count; }
  int count = 0;
};

class Buttons : public ::testing::Test {
 protected:
  void SetUp() override {
    controller_ = makeController();
    controller_->setSystem(&system_);
    // Works on a copy of the application's scheme, so the two metrics set next do not leak into
    // the shared one. They give the 80 by 24 size that a button with an empty frame takes.
    scheme_ = new UScheme(*UScheme::getApplicationScheme());
    scheme_->setMetric(2, 80);
    scheme_->setMetric(1, 24);
    UScheme::setCurrent(scheme_);
    // Text gets a fixed width per character, 6 units, so the twelve characters of "A long title"
    // measure 72 whatever fonts the machine has.
    measure_ = new FixedAdvanceDevice;
    setMeasuringDevice(measure_);
    registerTextButton();
    panel_ = new UPanel(URect(200, 200, 500, 320), UWindow::kCaption, "buttons");
  }
  // The panel goes first, while the scheme, the measuring device and the controller it may use
  // still stand. The two globals are reset before their objects are released, so that neither
  // points to a dead object.
  void TearDown() override {
    panel_->close();
    panel_->release();
    setMeasuringDevice(nullptr);
    measure_->release();
    UScheme::setCurrent(nullptr);
    scheme_->release();
    controller_.reset();
    deletePlacement();
  }
  FakeSystem system_;
  std::unique_ptr<UController> controller_;
  UScheme* scheme_ = nullptr;
  FixedAdvanceDevice* measure_ = nullptr;
  UPanel* panel_ = nullptr;
};

TEST_F(Buttons, AnEmptyFrameTakesTheMetricsAndALongTitleWidensAroundTheAnchoredEdge) {
  UTextButton empty(URect(), 0, nullptr, "OK");
  EXPECT_TRUE(empty.getFrameRect().equals(URect(0, 0, 80, 24)));
  // The frame is 60 wide and has to grow by 37. Attached left it keeps x 100 and ends at 197;
  // attached right it keeps 160 and starts at 63. With both edges or none attached it grows around
  // its middle: 18 to the left, giving 82, and 19 to the right, giving 179.
  struct Case {
    uint32_t attach;
    URect frame;
  };
  // "A long title" is 72 wide: the frame needs 97.
  const Case cases[] = {
      {UView::kAttachLeft, URect(100, 10, 197, 34)},
      {UView::kAttachRight, URect(63, 10, 160, 34)},
      {UView::kAttachLeft | UView::kAttachRight, URect(82, 10, 179, 34)},
      {0, URect(82, 10, 179, 34)},
  };
  for (const Case& c : cases) {
    UTextButton button(URect(100, 10, 160, 34), 0, nullptr, "A long title");
    button.setAttachment(c.attach);
    button.fitToSubViews(0, 0);
    EXPECT_TRUE(button.getFrameRect().equals(c.frame)) << c.attach;
  }
  UTextButton wide(URect(100, 10, 300, 34), 0, nullptr, "A long title");
  wide.fitToSubViews(0, 0);
  EXPECT_EQ(wide.getFrameRect().getWidth(), 200) << "never narrower";

  auto* value = new UIntValue(0, 1);
  UView* standard = UScheme::makeStandardControl(kTextButtonControl, URect(0, 0, 50, 20), 0, value, "Go");
  ASSERT_NE(standard, nullptr);
  EXPECT_TRUE(standard->isKindOf("UTextButton"));
  EXPECT_EQ(static_cast<UControl*>(standard)->getValue(), value);
  standard->release();
  value->release();
}

TEST_F(Buttons, PressesSetTheMaximumEachTimeAndTheNativeButtonFollowsTheValue) {
  auto* value = new UIntValue(0, 1);
  value->setImmediate(true);
  Presses target;
  // The target hears of the value and not of the button, so the count covers the whole way from
  // the press to the notification.
  value->setTarget(&target, 1, false);
  auto* button = new UTextButton(URect(10, 10, 90, 34), 0, value, "Press");
  panel_->addSubView(button);
  ASSERT_TRUE(panel_->open());
  HWND native = button->getNativeControl();
  ASSERT_NE(native, nullptr);
  EXPECT_EQ(UWindow::viewOfNativeControl(native), button);
  char text[32] = {};
  GetWindowTextA(native, text, sizeof text);
  EXPECT_STREQ(text, "Press");

  // The second press finds the value already at 1, so no change is left to report, yet the target
  // must be told again.
  EXPECT_TRUE(button->onMouseDown(UPoint(5, 5)));
  EXPECT_TRUE(button->onMouseDown(UPoint(5, 5)));
  EXPECT_EQ(value->getValue(), 1);
  EXPECT_EQ(target.count, 2) << "told each time";
  // The same control accepts one key and returns false for the Space key code, which leaves that
  // key to others. The count of 4 further down also proves that the refused key pressed nothing.
  EXPECT_TRUE(button->onKeyDown(UKeyCode(0, 4, 0)));
  EXPECT_EQ(target.count, 3);
  EXPECT_FALSE(button->onKeyDown(UKeyCode(' ', 7, 0)));
  // The window's handler turns a click notification into the control's press.
  SendMessageA(panel_->getNativeWindow(), WM_COMMAND, MAKEWPARAM(0, BN_CLICKED),
               reinterpret_cast<LPARAM>(native));
  EXPECT_EQ(target.count, 4);

  // Disabling the value must reach the native window as well as the button. The mouse press is
  // still answered with true, so it goes no further, but the count stays at 4.
  value->setEnabled(false);
  EXPECT_FALSE(IsWindowEnabled(native));
  EXPECT_FALSE(button->wantsFocus());
  EXPECT_TRUE(button->onMouseDown(UPoint(5, 5))) << "swallowed";
  EXPECT_EQ(target.count, 4);
  value->setEnabled(true);
  EXPECT_TRUE(IsWindowEnabled(native));
  EXPECT_TRUE(button->wantsFocus());

  button->setDefaultButton(true);
  // The low four bits of a native button's style hold its type, so the mask leaves out the other
  // style flags before the comparison.
  EXPECT_EQ(GetWindowLongPtrA(native, GWL_STYLE) & 0xF, BS_DEFPUSHBUTTON);
  EXPECT_TRUE(button->isDefaultButton());
  button->setDefaultButton(false);
  EXPECT_EQ(GetWindowLongPtrA(native, GWL_STYLE) & 0xF, BS_PUSHBUTTON);

  button->setFrameRect(URect(20, 40, 120, 64), false);
  RECT placed;
  GetWindowRect(native, &placed);
  // GetWindowRect answers in screen coordinates, while the button's offset is relative to its
  // window. The call converts the rectangle as two points, its corners, which makes the left edges
  // comparable.
  MapWindowPoints(nullptr, panel_->getNativeWindow(), reinterpret_cast<POINT*>(&placed), 2);
  UPoint offset;
  button->getWindowOffset(offset);
  EXPECT_EQ(placed.left, offset.x);
  EXPECT_EQ(placed.right - placed.left, 100);
  // Closing the panel destroys the native control, but the button object lives on as a subview
  // until the panel is released in TearDown.
  panel_->close();
  EXPECT_EQ(button->getNativeControl(), nullptr);
  value->release();
}

// A stand-in for the modal dialog: its class answers "UModalDialog" when asked to be one, and it
// records the default buttons it is given.
class DialogStandIn : public UPanel, public UDefaultButtonHost {
 public:
  explicit DialogStandIn(bool modal)
      : UPanel(URect(200, 200, 500, 320), UWindow::kCaption, "dialog"), modal_(modal) {}
  // With modal_ false the three name methods answer as a plain UPanel does, so one class serves
  // both kinds of dialog in the table.
  const char* getClassName() const override { return modal_ ? "UModalDialog" : UPanel::getClassName(); }
  bool isEqualClass(const char* name) const override { return cmNameEquals(name, getClassName()); }
  bool isKindOf(const char* name) const override {
    return (modal_ && cmNameEquals(name, "UModalDialog")) || UPanel::isKindOf(name);
  }
  void setDefaultButton(UControl* button) override { given.push_back(button); }
  std::vector<UControl*> given;

 private:
  bool modal_;
};

TEST_F(Buttons, TheFocusMakesAFlaggedButtonItsModalDialogsDefault) {
  struct Case {
    bool modal;
    uint32_t flags;
    bool becomesDefault;
  };
  // Both conditions have to hold: a dialog that says it is modal and a button with the flag. The
  // other two rows each take one of them away.
  const Case cases[] = {
      {true, UTextButton::kDefaultOnFocus, true},
      {true, 0, false},
      {false, UTextButton::kDefaultOnFocus, false},
  };
  for (const Case& c : cases) {
    auto* dialog = new DialogStandIn(c.modal);
    auto* other = new UTextButton(URect(10, 10, 90, 34), 0, nullptr, "Other");
    auto* button = new UTextButton(URect(100, 10, 180, 34), c.flags, nullptr, "Focus");
    dialog->addSubView(other);
    dialog->addSubView(button);
    ASSERT_TRUE(dialog->open());
    // The focus goes to the unflagged button first. The list must still be empty after that, so an
    // entry found later can only come from the second focus change.
    controller_->setFocusView(other);
    EXPECT_TRUE(dialog->given.empty());
    controller_->setFocusView(button);
    const std::vector<UControl*> expected =
        c.becomesDefault ? std::vector<UControl*>{button} : std::vector<UControl*>{};
    EXPECT_EQ(dialog->given, expected) << c.modal << " " << c.flags;
    dialog->close();
    dialog->release();
  }
}

TEST_F(Buttons, AnOwnerDrawnButtonIsDrawnThroughTheScheme) {
  auto* button = new UTextButton(URect(10, 10, 90, 34), UTextButton::kOwnerDrawn, nullptr, "Draw");
  panel_->addSubView(button);
  ASSERT_TRUE(panel_->open());
  HWND native = button->getNativeControl();
  ASSERT_NE(native, nullptr);
  EXPECT_EQ(GetWindowLongPtrA(native, GWL_STYLE) & 0xF, BS_OWNERDRAW);
  // The canvas has the size of the button's frame, 80 by 24, and stands in for the device context
  // that Windows would pass along with WM_DRAWITEM.
  DibCanvas canvas(80, 24);
  DRAWITEMSTRUCT item{};
  item.CtlType = ODT_BUTTON;
  item.hwndItem = native;
  item.hDC = canvas.dc();
  item.rcItem = RECT{0, 0, 80, 24};
  // The selected state asks for the pushed look, which the corner pixel below checks against the
  // color of scheme pen 7.
  item.itemState = ODS_SELECTED;
  EXPECT_EQ(SendMessageA(panel_->getNativeWindow(), WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&item)), 1);
  EXPECT_EQ(canvas.at(0, 0), scheme_->getPen(7).getColor().toRGB()) << "the pushed frame";
  EXPECT_FALSE(canvas.marked(canvas.at(40, 2)).empty()) << "the title";
  // Without a window handle no button can be found for the request, so the window must not report
  // it as drawn.
  item.hwndItem = nullptr;
  EXPECT_NE(SendMessageA(panel_->getNativeWindow(), WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&item)), 1)
      << "not a framework button";
}

TEST_F(Buttons, AButtonThatOutlivesItsPopUpMakesItsControlInTheNextWindow) {
  auto* popup = new UPopupWindow(URect(100, 100, 300, 200), 0, "popup");
  auto* button = new UTextButton(URect(10, 10, 90, 34), 0, nullptr, "Kept");
  popup->addSubView(button);
  ASSERT_TRUE(popup->open());
  HWND first = button->getNativeControl();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(GetParent(first), popup->getNativeWindow());
  // The pop-up owns the button once it is added, and releasing the pop-up would delete it. The
  // extra reference keeps the button alive, and panel_ takes it over below, so the test must not
  // release the button itself.
  button->addRef();  // the test's
  popup->release();  // goes while shown
  EXPECT_EQ(button->getParent(), nullptr);
  // The old handle died with the pop-up as its child window. The button has to forget it, or it
  // would go on using a dead handle instead of making a new control in the panel.
  EXPECT_FALSE(IsWindow(first));
  EXPECT_EQ(button->getNativeControl(), nullptr) << "the control went with its window";
  panel_->addSubView(button);  // takes the test's reference
  ASSERT_TRUE(panel_->open());
  HWND second = button->getNativeControl();
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(IsWindow(second));
  EXPECT_EQ(GetParent(second), panel_->getNativeWindow());
}

}  // namespace button_tests
