// The skin's sliders: the factory's slider classes by name, the ribbon slider's film-strip
// frames and references, and the pop-up slider built from a skin template.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>

#include "framework/controls/PopupSlider.h"
#include "framework/controls/Slider.h"
#include "framework/skin/DIBitmap.h"
#include "framework/skin/FilmStrip.h"
#include "framework/skin/Registration.h"
#include "framework/skin/RibbonSlider.h"
#include "framework/skin/ViewFactory.h"
#include "framework/skin/Wizard.h"
#include "framework/views/Window.h"
#include "framework/views/tests/DrawFixture.h"
#include "framework/views/tests/WindowTestSupport.h"
#include "framework/views/values/Handler.h"
#include "framework/views/values/ValueKinds.h"

namespace skin_slider_tests {

// A stacked strip of four 10 x 8 frames, frame i all red 40 * (i + 1).
UFilmStrip* makeStrip() {
  // The tests read the frames back by colour. y / 8 picks the frame, so rows 16 to 23 hold frame 2
  // and get 40 * 3 = 120. The brightest frame is 160, which still fits in the byte.
  auto* source = new UDIBitmap(UPoint(10, 32), 24, nullptr);
  source->setAlpha(-1);
  // A 24-bit pixel is three bytes in the order blue, green, red, so x * 3 + 2 is the red byte.
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 10; ++x) source->rowAt(y)[x * 3 + 2] = uint8_t(40 * (y / 8 + 1));
  auto* strip = new UFilmStrip(source, 4, 0, 0, 0);
  // This drops the function's own reference to the bitmap, and the strip keeps it alive from here
  // on. The strip itself is returned with one reference, which the caller must release.
  source->release();
  return strip;
}

// Besides the class names, this follows the reference counts of the strip and the value through
// making, copying and releasing the views.
TEST(SkinSliders, TheFactoryMakesSlidersByName) {
  registerFrameworkSkin();
  UFilmStrip* strip = makeStrip();
  UIntValue* value = new UIntValue(0, 10);
  UIViewMaking making;
  making.rect = URect(0, 0, 100, 20);
  making.style = 0x8 | 0x80;
  making.value = value;
  making.title = "";
  making.className = "USlider";
  UView* plain = makeViewByName(making);
  // The same making is used again, so the rect, the title and the value of the plain slider carry
  // over. The ribbon needs an object and a number as well, which arrive as its strip and its
  // repeats.
  making.className = "URibbonSlider";
  making.object = strip;
  making.number = 16;
  // This needs 17 bits on purpose: 0x12345 & 0xFFFF leaves the 0x2345 expected below.
  making.style = 0x12345;
  UView* ribbon = makeViewByName(making);
  ASSERT_TRUE(plain->isKindOf("USlider"));
  ASSERT_TRUE(ribbon->isKindOf("URibbonSlider"));
  EXPECT_EQ(static_cast<USlider*>(plain)->getStyle(), 0x88u);
  EXPECT_EQ(static_cast<USlider*>(plain)->getValue(), value);
  auto* asRibbon = static_cast<URibbonSlider*>(ribbon);
  EXPECT_EQ(asRibbon->getStyle(), 0x2345u) << "cut to 16 bits";
  EXPECT_EQ(asRibbon->getFilmStrip(), strip);
  EXPECT_EQ(asRibbon->getRepeats(), 16);
  // One reference is the test's from makeStrip, the other the ribbon's.
  EXPECT_EQ(strip->getRefCount(), 2);
  auto* copy = static_cast<URibbonSlider*>(ribbon->clone());
  EXPECT_EQ(strip->getRefCount(), 3) << "a copy holds its own reference";
  copy->release();
  ribbon->release();
  plain->release();
  // With the copy and both views gone, the counts are back at the test's own references, so no
  // view has kept the strip or the value.
  EXPECT_EQ(strip->getRefCount(), 1);
  EXPECT_EQ(value->getRefCount(), 1);
  strip->release();
  value->release();
}

// Draws a real window into a bitmap and reads pixels back, since the chosen frame shows itself
// only by its colour.
TEST(SkinSliders, ARibbonShowsTheFrameOfTheValueRepeated) {
  UFilmStrip* strip = makeStrip();
  struct Case {
    int32_t repeats;
    int32_t value;  // of 0..100
    uint32_t red;
  };
  // Four frames: 0.5 shows frame 2 (rounded); twice repeated 0.5 wraps to 0, 0.3 shows 0.6.
  const Case cases[] = {{0, 50, 120}, {0, 100, 160}, {2, 50, 40}, {2, 30, 120}, {2, 0, 40}};
  // The position times the last frame index, rounded, gives the frame: value 50 gives 0.5 * 3 =
  // 1.5, so frame 2 and red 120. With two repeats value 30 becomes 0.6, and 0.6 * 3 = 1.8 gives
  // frame 2 again.
  for (const Case& c : cases) {
    DibCanvas canvas(40, 20);
    auto* device = new UPhysicalDrawDevice(canvas.dc());
    auto* window = new UWindow(URect(0, 0, 40, 20), "window");
    window->setDrawDevice(device);
    window->open();
    UIntValue* value = new UIntValue(0, 100);
    value->setValue(c.value);
    // The rect is 10 x 8, exactly one frame, so a frame fills the slider without a rest.
    auto* ribbon = new URibbonSlider(URect(5, 5, 15, 13), 0x8, value, strip, c.repeats, nullptr);
    window->addSubView(ribbon);
    window->draw(URect(0, 0, 40, 20));
    // The slider covers x 5 to 14 and y 5 to 12. These two pixels lie near its opposite corners,
    // so a frame drawn too small or shifted would miss one of them.
    EXPECT_EQ(canvas.at(6, 6), c.red << 16) << c.repeats << " " << c.value;
    EXPECT_EQ(canvas.at(14, 12), c.red << 16) << c.repeats << " " << c.value;
    // The window is closed and released before the device it draws on. The ribbon is not released
    // here because it belongs to the window once added, and the strip's count after the loop
    // confirms that it went too.
    window->close();
    window->release();
    device->release();
    value->release();
  }
  EXPECT_EQ(strip->getRefCount(), 1);
  strip->release();
}

// Gives each test a controller with a fake system and an empty wizard installed as the default,
// which is where a pop-up slider looks for its template.
class PopupTemplates : public ::testing::Test {
 protected:
  void SetUp() override {
    registerFrameworkSkin();
    controller_ = window_test_support::makeController();
    controller_->setSystem(&system_);
    UIWizard::setDefault(&wizard_);
  }
  // The default wizard is a plain pointer to a member of this fixture, so it must be cleared
  // before the fixture is destroyed, or later tests would use a dead wizard.
  void TearDown() override {
    UIWizard::setDefault(nullptr);
    controller_.reset();
  }
  // Declared before the controller that points to it, so it also outlives it.
  window_test_support::FakeSystem system_;
  std::unique_ptr<UController> controller_;
  UIWizard wizard_;
};

TEST_F(PopupTemplates, TheSkinsTemplateGivesTheLookElseTheFallback) {
  wizard_.loadDescriptionText(
      "<skin><templates>"
      "<template name=\"PopupSliderHorizontal\" size=\"0,0,200,30\">"
      "<slider name=\"popupSlider\" style=\"horizontal\" size=\"4,5,190,20\"/></template>"
      "<template name=\"PopupSliderVertical\" size=\"0,0,24,100\">"
      "<slider name=\"other\" style=\"vertical\" size=\"2,2,20,96\"/></template>"
      "</templates></skin>");
  UIntValue* value = new UIntValue(0, 100);
  {
    // Style 8 leads to the horizontal template and style 1, further down, to the vertical one.
    auto* popup = new UPopupSlider(value, 8);
    UView* slider = popup->getSlider();
    ASSERT_NE(slider, nullptr);
    EXPECT_TRUE(slider->isKindOf("USlider"));
    EXPECT_EQ(static_cast<USlider*>(slider)->getValue(), value) << "bound through findValue";
    // The pop-up takes the template's size, 200 x 30, while the slider inside keeps its own width
    // of 190.
    EXPECT_EQ(popup->getFrameRect().getWidth(), 200);
    EXPECT_EQ(popup->getFrameRect().getHeight(), 30);
    EXPECT_EQ(slider->getFrameRect().getWidth(), 190);
    popup->close();
  }
  {
    // The vertical template names no "popupSlider": the scheme's slider in a dialog frame.
    auto* popup = new UPopupSlider(value, 1);
    UView* slider = popup->getSlider();
    ASSERT_NE(slider, nullptr);
    // A slider of 14 x 144 with 3 pixels on each side gives the frame of 20 x 150 checked next.
    // Neither figure comes from the vertical template, which is 24 x 100.
    EXPECT_TRUE(slider->getFrameRect().equals(URect(3, 3, 17, 147)));
    EXPECT_EQ(popup->getFrameRect().getWidth(), 20);
    EXPECT_EQ(popup->getFrameRect().getHeight(), 150);
    EXPECT_EQ(popup->getSubViewCount(), 2);
    popup->close();
  }
  // The pop-ups were closed but not released by the test. A count of one shows that closing was
  // enough for them to let go of the value.
  EXPECT_EQ(value->getRefCount(), 1);
  value->release();
}

}  // namespace skin_slider_tests
