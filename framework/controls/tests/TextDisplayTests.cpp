/*
 * Checks UTextDisplay from layout to drawing. The fixture installs a measuring device with fixed
 * character widths, a scheme whose colours are all distinct, and a window that paints into a DIB
 * through a second, recording device. Tests therefore have two views of a frame: canvas pixels for
 * fills and borders, and recorded texts for strings, rectangles, alignment and colour. The last
 * test covers input: clicks passed to the value's target, dropped strings and shrinking the frame
 * to its contents.
 */
#include <gtest/gtest.h>

#include <string>

#include "framework/base/Arrays.h"
#include "framework/controls/TextDisplay.h"
#include "framework/controls/TextMeasure.h"
#include "framework/controls/tests/FixedAdvanceDevice.h"
#include "framework/io/Message.h"
#include "framework/views/Scheme.h"
#include "framework/views/Window.h"
#include "framework/views/tests/DrawFixture.h"
#include "framework/views/tests/WindowTestSupport.h"
#include "framework/views/values/ValueKinds.h"

namespace text_display_tests {

using controls_test_support::FixedAdvanceDevice;
using window_test_support::Recorder;

// No two of these are equal, so a pixel or text colour in an assertion identifies the one scheme
// entry it came from.
constexpr uint32_t kBack = 0x204060, kLedBack = 0x102030, kText = 0x0000A0, kDisabledText = 0x808080,
                   kTitle = 0x006000, kDisabledTitle = 0x909090, kDefault = 0xC00000;

// A scheme with colours of its own and margin 2, texts 6 pixels per character, and a window
// drawing into a DIB through a device that records the texts.
class TextDisplays : public ::testing::Test {
 protected:
  void SetUp() override {
    measure_ = new FixedAdvanceDevice;
    // Layout measures through this global device and not through the window's own, so it must be
    // set before any display is built; the value area is computed from title widths.
    setMeasuringDevice(measure_);
    scheme_ = new UScheme;
    const std::pair<int, uint32_t> colours[] = {{12, kBack},  {38, kLedBack},     {13, kText},
                                                {14, kDisabledText}, {20, kTitle}, {21, kDisabledTitle}};
    for (auto& c : colours) scheme_->setColor(c.first, UColor::UColorFromRGB(c.second));
    scheme_->setMetric(5, 2);
    scheme_->setNamedColor("datafielddefault", UColor::UColorFromRGB(kDefault));
    UScheme::setCurrent(scheme_);
    window_ = new UWindow(URect(0, 0, 240, 60), "window");
    device_ = new FixedAdvanceDevice(canvas_.dc());
    window_->setDrawDevice(device_);
    window_->open();
  }
  void TearDown() override {
    // The window goes first, while the device and the scheme it draws with still exist. The scheme
    // and the measuring device are each taken out of their global slot before their reference is
    // dropped, so no global is left pointing at a freed object.
    window_->close();
    window_->release();
    device_->release();
    UScheme::setCurrent(nullptr);
    scheme_->release();
    setMeasuringDevice(nullptr);
    measure_->release();
  }
  UTextDisplay* place(uint32_t style, UValue* value, const char* name, int32_t width,
                      const URect& frame = URect(10, 10, 210, 30)) {
    auto* display = new UTextDisplay(frame, style, value, name, width);
    window_->addSubView(display);
    return display;
  }
  void drawAll() {
    // Canvas and recorded texts are both emptied, so what a test finds afterwards comes from this
    // one draw and not from an earlier style.
    canvas_.clear();
    device_->texts.clear();
    window_->draw(URect(0, 0, 240, 60));
  }
  // The recorded text drawn inside the value area (not the title).
  const controls_test_support::DrawnText* valueText(const std::string& text) {
    // Compares the string alone and returns the first match, so titles are found as well. The
    // pointer leads into the device's list and is good only until the next drawAll clears it; look
    // the text up again after each draw.
    for (auto& t : device_->texts)
      if (t.text == text) return &t;
    return nullptr;
  }

  DibCanvas canvas_{240, 60};
  FixedAdvanceDevice* measure_ = nullptr;
  FixedAdvanceDevice* device_ = nullptr;
  UScheme* scheme_ = nullptr;
  UWindow* window_ = nullptr;
};

TEST_F(TextDisplays, TheValueAreaFollowsStyleNameAndValueWidth) {
  using D = UTextDisplay;
  struct Case {
    const char* what;
    uint32_t style;
    const char* name;  // "Vol" is 18 pixels wide
    int32_t width;
    int32_t frameWidth;
    URect bounds;
    int align;
  };
  // Sizes follow from the 18 pixel title. Size-display takes what is left of the frame: 200 - 18
  // for the title - 4 for the gap - 2 x 2 for the border = 174, hence 2 to 176. With kNoTitle the
  // room for the name is still kept, 18 + 4 = 22, so the area starts there. An LED border does not
  // inset the area at left and top but takes one pixel at the bottom.
  const Case cases[] = {
      {"no name keeps the width", 0, "", 0, 200, URect(0, 0, 200, 20), 0},
      {"a title makes it 100 wide", 0, "Vol", -1, 200, URect(0, 0, 100, 20), 1},
      {"at most the width less 20", 0, "Vol", -1, 100, URect(0, 0, 80, 20), 1},
      {"title-right", D::kTitleRight, "Vol", -1, 200, URect(100, 0, 200, 20), 1},
      {"border", D::kBorder, "Vol", 50, 200, URect(2, 2, 52, 18), 0},
      {"LED border", D::kBorder | D::kLed, "Vol", 50, 200, URect(0, 0, 50, 19), 0},
      {"size-display", D::kSizeDisplay | D::kBorder, "Vol", -1, 200, URect(2, 2, 176, 18), 1},
      {"no-title", D::kNoTitle | D::kTitleRight, "Vol", -1, 200, URect(22, 0, 200, 20), 0},
  };
  for (const Case& c : cases) {
    UTextDisplay display(URect(10, 10, 10 + c.frameWidth, 30), c.style, nullptr, c.name, c.width);
    EXPECT_TRUE(display.getBounds().equals(c.bounds))
        << c.what << ": " << display.getBounds().left << "," << display.getBounds().top << ","
        << display.getBounds().right << "," << display.getBounds().bottom;
    EXPECT_EQ(display.getTextAlignment(), c.align) << c.what;
  }
  UTextDisplay sized(URect(10, 10, 210, 30), D::kSizeDisplay | D::kBorder, nullptr, "Vol", -1);
  sized.setFrameRect(URect(10, 10, 230, 30), false);
  // The frame is now 220 wide, and 220 - 18 - 4 - 4 = 194. The width is worked out again on a
  // frame change and not kept from construction.
  EXPECT_EQ(sized.getValueWidth(), 194) << "follows the frame";
  EXPECT_EQ(sized.getBounds().right, 196);
  // No value was passed in, so the display made a string value for itself.
  EXPECT_TRUE(sized.getValue()->isKindOf("UStringValue"));
  EXPECT_EQ(sized.getValue()->getRefCount(), 1) << "the display holds the only reference";
}

TEST_F(TextDisplays, FillsBordersAndTheLedFrameByPixels) {
  auto* plain = place(0, nullptr, "", 0, URect(10, 10, 60, 30));
  auto* transparent = place(UTextDisplay::kTransparent, nullptr, "", 0, URect(70, 10, 120, 30));
  // The LED frame covers x 130 to 179 and y 10 to 29, edges included. The probes below take its
  // right column, its bottom row and the last pixel inside both.
  auto* led = place(UTextDisplay::kLed | UTextDisplay::kBorder, nullptr, "", 0, URect(130, 10, 180, 30));
  auto* nodraw = place(UTextDisplay::kNoDraw | UTextDisplay::kLed | UTextDisplay::kBorder, nullptr, "",
                       0, URect(190, 10, 230, 30));
  drawAll();
  EXPECT_EQ(canvas_.at(30, 20), kBack);
  EXPECT_EQ(canvas_.at(95, 20), 0xFFFFFFu) << "transparent: no fill";
  EXPECT_EQ(canvas_.at(150, 20), kLedBack);
  EXPECT_EQ(canvas_.at(179, 20), kText) << "the LED frame in the font colour";
  EXPECT_EQ(canvas_.at(150, 29), kText);
  EXPECT_EQ(canvas_.at(178, 28), kLedBack) << "the LED value area ends a pixel early";
  EXPECT_EQ(canvas_.at(210, 20), 0xFFFFFFu) << "nodraw leaves the value area";
  EXPECT_EQ(canvas_.at(190, 20), kText) << "but draws the border";
  (void)plain;
  (void)transparent;
  (void)led;
  (void)nodraw;
}

TEST_F(TextDisplays, TheTextGoesToTheDeviceWithRectangleAlignmentMarginAndColour) {
  auto* value = new UIntDefValue(0, 100, 20);
  value->setValue(42);
  auto* display = place(0, value, "Vol", -1);
  display->setUnitText("dB");
  drawAll();
  auto* text = valueText("42 dB");
  ASSERT_NE(text, nullptr);
  // Recorded rectangles are in window coordinates: the value area 0 to 100 plus the frame's left
  // edge of 10. The title follows at 110 and is exactly its 18 pixels wide.
  EXPECT_TRUE(text->rect.equals(URect(10, 10, 110, 30)));
  EXPECT_EQ(text->align, 1);
  EXPECT_EQ(text->margin, 3);
  EXPECT_EQ(text->rgb, kText);
  auto* title = valueText("Vol");
  ASSERT_NE(title, nullptr);
  EXPECT_TRUE(title->rect.equals(URect(110, 10, 128, 30)));
  EXPECT_EQ(title->rgb, kTitle);
  EXPECT_EQ(title->margin, 3);

  // The style is replaced as a whole, not added to, so each of these calls also switches off the
  // one before.
  display->setDisplayStyle(UTextDisplay::kShowDefault);
  // The third constructor argument was 20, the default, so this makes value and default equal.
  value->setValue(20);
  drawAll();
  ASSERT_NE(valueText("20 dB"), nullptr);
  EXPECT_EQ(valueText("20 dB")->rgb, kDefault) << "the value equals its default";

  display->setDisplayStyle(UTextDisplay::kHideInactive);
  value->setEnabled(false);
  drawAll();
  // An inactive value is still drawn, but as an empty string, so the lookup is for an empty text
  // and not for a missing one. The title stays visible in its disabled colour.
  ASSERT_NE(valueText(""), nullptr) << "neither text nor unit";
  EXPECT_EQ(valueText("Vol")->rgb, kDisabledTitle);
  display->setDisplayStyle(0);
  drawAll();
  ASSERT_NE(valueText("20 dB"), nullptr);
  // The value still equals its default, but kShowDefault is off by now, so the disabled colour
  // applies.
  EXPECT_EQ(valueText("20 dB")->rgb, kDisabledText);
  // Drops the test's own reference. The display is drawn once more below, and by then lives off
  // the reference it holds itself.
  value->release();

  auto* bare = place(UTextDisplay::kTransparent, nullptr, "", 0, URect(10, 35, 110, 55));
  static_cast<UStringValue*>(bare->getValue())->setString("bare");
  drawAll();
  ASSERT_NE(valueText("bare"), nullptr);
  EXPECT_EQ(valueText("bare")->margin, 0) << "transparent without border";
  EXPECT_EQ(valueText("bare")->align, 0);
  EXPECT_EQ(valueText("bare")->rgb, kTitle) << "transparent text takes colour 20";
}

TEST_F(TextDisplays, ClicksDropsAndTitleSizing) {
  auto* value = new UStringValue("old");
  Recorder target;
  int answer = 0;
  int64_t tag = 0;
  // Captures answer and tag by reference, so the test changes the reply between clicks without a
  // new handler. The return value becomes the result of onMouseDown: 0 leaves the click unhandled,
  // 1 takes it.
  target.handler = [&](FMessage& message) {
    if (!message.isName("TD Mouse Down")) return 0;
    tag = message.getInt64("Tag");
    return answer;
  };
  value->setTarget(&target, 9, false);
  auto* display = place(0, value, "Vol", 50);
  EXPECT_FALSE(display->onMouseDown(UPoint(5, 5))) << "answered 0";
  EXPECT_EQ(tag, 9);
  answer = 1;
  EXPECT_TRUE(display->onMouseDown(UPoint(5, 5)));

  // The string is the second element, behind a value that is not text, so a drop has to search the
  // package and not just look at its first entry.
  auto* text = new CmString("dropped");
  auto* package = new CmArray;
  package->setOwnership(1);
  package->add(new UIntValue);
  package->add(text);
  EXPECT_FALSE(display->acceptDrag(UPoint(), package)) << "without 0x4000";
  EXPECT_EQ(display->drop(UPoint(), package), 0);
  EXPECT_STREQ(value->getString().text(), "old");
  display->setDisplayStyle(UTextDisplay::kAcceptsDrops);
  // A package without any string is refused even with kAcceptsDrops set, and the value keeps its
  // text.
  auto* numbers = new CmArray;
  numbers->setOwnership(1);
  numbers->add(new UIntValue);
  EXPECT_FALSE(display->acceptDrag(UPoint(), numbers));
  EXPECT_EQ(display->drop(UPoint(), numbers), 0);
  EXPECT_TRUE(display->acceptDrag(UPoint(), package));
  EXPECT_EQ(display->drop(UPoint(), package), 2);
  EXPECT_STREQ(value->getString().text(), "dropped");
  numbers->release();
  package->release();

  display->fitToTitle();
  // The left edge stays at 10 and the right one moves in to 10 + 72 = 82. With the title on the
  // right it is the other way round: the right edge holds at 210, and the border adds 4 to make
  // 76.
  EXPECT_TRUE(display->getFrameRect().equals(URect(10, 10, 82, 30))) << "18 + 50 + 4";
  auto* right = place(UTextDisplay::kTitleRight | UTextDisplay::kBorder, nullptr, "Vol", 50,
                      URect(10, 35, 210, 55));
  right->fitToTitle();
  EXPECT_TRUE(right->getFrameRect().equals(URect(210 - 76, 35, 210, 55))) << "18 + 50 + 4 + 2 x 2";
  value->release();
}

}  // namespace text_display_tests
