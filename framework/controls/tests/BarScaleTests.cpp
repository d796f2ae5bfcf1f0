/*
 * Draws bar scales with known values and compares the reported parts as text. The scale calls
 * recordPart for a part, which appends its number and rectangle to gParts, a global because the
 * callback is a plain function without a context of its own. The tests therefore clear gParts just
 * before the draw or change they want to observe. Further tests cover the wheel message, a second
 * value that is destroyed, and a redraw caused by a second value.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/controls/BarScale.h"
#include "framework/io/Message.h"
#include "framework/views/Window.h"
#include "framework/views/values/ValueKinds.h"

namespace bar_scale_tests {

std::vector<std::string> gParts;

void recordPart(int part, UBarScale*, UDrawPort&, const URect& r) {
  gParts.push_back(std::to_string(part) + ":" + std::to_string(r.left) + "," + std::to_string(r.top) +
                   "," + std::to_string(r.right) + "," + std::to_string(r.bottom));
}

using Parts = std::vector<std::string>;

TEST(BarScale, PartsByPositionStyleAndIndicator) {
  struct Case {
    const char* what;
    uint32_t style;
    int32_t value, second;  // 0..100; second -1: none
    int valueStyle;
    Parts expected;
  };
  // Part 1 is the filled stretch and part 0 the rest. Value 25 on a vertical scale 100 high fills
  // 75 to 100, from the bottom up. Bipolar bars start at the middle, and value style 4 mirrors
  // them: 75 fills 25 to 50 instead of 50 to 75. The indicator is part 1 again, two pixels thick,
  // and is left out at position 0.
  const Case cases[] = {
      {"vertical 0.25", UBarScale::kVertical, 25, -1, 2, {"1:0,75,20,100", "0:0,0,20,75"}},
      {"vertical 0", UBarScale::kVertical, 0, -1, 2, {"0:0,0,20,100"}},
      {"vertical 1", UBarScale::kVertical, 100, -1, 2, {"1:0,0,20,100"}},
      {"horizontal 0.25", 0, 25, -1, 2, {"1:0,0,25,100", "0:25,0,100,100"}},
      {"bipolar 0.5", UBarScale::kBipolar, 50, -1, 2, {"0:0,0,50,100", "0:50,0,100,100"}},
      {"bipolar style 4 at 0.75", UBarScale::kBipolar, 75, 30, 4,
       {"1:25,0,50,100", "0:0,0,25,100", "0:50,0,100,100"}},
      {"bipolar vertical 0.75", UBarScale::kBipolar | UBarScale::kVertical, 75, -1, 2,
       {"1:0,25,20,50", "0:0,0,20,25", "0:0,50,20,100"}},
      {"indicator at 0.5", 0, 0, 50, 2, {"0:0,0,100,100", "1:48,0,50,100"}},
      {"indicator at 0", 0, 0, 0, 2, {"0:0,0,100,100"}},
      {"vertical indicator", UBarScale::kVertical, 0, 25, 2, {"0:0,0,20,100", "1:0,75,20,77"}},
  };
  for (const Case& c : cases) {
    auto* value = new UIntValue(0, 100);
    value->setValue(c.value);
    value->setStyle(c.valueStyle);
    auto* second = new UIntValue(0, 100);
    // A case without an indicator puts its -1 in here as well, but the scale then gets nullptr
    // instead of this object.
    second->setValue(c.second);
    const bool vertical = (c.style & UBarScale::kVertical) != 0;
    UBarScale scale(URect(0, 0, vertical ? 20 : 100, 100), c.style, &recordPart, value,
                    c.second >= 0 ? second : nullptr);
    gParts.clear();
    scale.draw(URect());
    EXPECT_EQ(gParts, c.expected) << c.what;
    value->release();
    second->release();
  }
}

TEST(BarScale, TheWheelIsConsumedAndAGoneSecondValueIsForgotten) {
  auto* value = new UIntValue(0, 100);
  value->setValue(40);
  UBarScale scale(URect(0, 0, 100, 10), 0, &recordPart, value, nullptr);
  FMessage wheel("Wheel");
  wheel.setInt64("Distance", 3);
  EXPECT_EQ(scale.notify(wheel), 1);
  EXPECT_EQ(value->getValue(), 40);
  EXPECT_FALSE(scale.isEditableControl());
  {
    // This value lives on the stack and dies at the closing brace while the scale still points to
    // it. No message loop runs before the next check, so the scale has to drop the pointer during
    // the destruction itself.
    UIntValue second(0, 100);
    second.setValue(50);
    second.setImmediate(true);
    scale.setSecondValue(&second);
    EXPECT_EQ(scale.getSecondValue(), &second);
  }
  EXPECT_EQ(scale.getSecondValue(), nullptr);
  gParts.clear();
  scale.draw(URect());
  EXPECT_EQ(gParts, (Parts{"1:0,0,40,10", "0:40,0,100,10"})) << "no indicator";
  gParts.clear();
  scale.drawFrame(URect());
  EXPECT_EQ(gParts, (Parts{"2:0,0,100,10"}));
  value->release();
}

TEST(BarScale, ASecondValueChangeRedrawsAShownScale) {
  auto* window = new UWindow(URect(0, 0, 200, 100), "window");
  auto* second = new UIntValue(0, 100);
  second->setImmediate(true);
  auto* scale = new UBarScale(URect(10, 10, 110, 20), 0, &recordPart, nullptr, second);
  window->addSubView(scale);
  window->open();
  auto* copy = static_cast<UBarScale*>(scale->clone());
  EXPECT_EQ(copy->getSecondValue(), second);
  // The copy goes before the value changes, so the parts recorded below come from the scale in the
  // window.
  copy->release();
  gParts.clear();
  second->setValue(50);
  EXPECT_FALSE(gParts.empty());
  // Rectangles are relative to the scale, not the window: half of the 100 pixel width gives 50,
  // although the scale starts at x 10. The indicator is the last part drawn.
  EXPECT_EQ(gParts.back(), "1:48,0,50,10");
  window->close();
  window->release();
  second->release();
}

}  // namespace bar_scale_tests
