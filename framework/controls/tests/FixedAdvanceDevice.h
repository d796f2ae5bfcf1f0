// A drawing device double for text: every byte advances 6 pixels, every text is 10 high, and the
// text operations are recorded instead of drawn.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "framework/views/DrawDevice.h"

namespace controls_test_support {

struct DrawnText {
  std::string text;
  URect rect;
  int align = 0;
  int margin = 0;
  uint32_t rgb = 0;
  int textMode = 0;
};

class FixedAdvanceDevice : public UPhysicalDrawDevice {
 public:
  static constexpr int32_t kAdvance = 6;
  static constexpr int32_t kHeight = 10;
  using UPhysicalDrawDevice::UPhysicalDrawDevice;

  int32_t getStringWidth(const char* text) override {
    ++measures;
    return text ? int32_t(std::strlen(text)) * kAdvance : 0;
  }
  void getStringBox(const char* text, URect& out) override {
    out.set(0, 0, getStringWidth(text), kHeight);
  }
  void drawStringInRect(const char* text, const URect& rect, int align, int margin) override {
    DrawnText drawn;
    drawn.text = text ? text : "";
    drawn.rect = rect;
    drawn.align = align;
    drawn.margin = margin;
    if (UFont* font = getFont()) {
      drawn.rgb = font->getColor().toRGB();
      drawn.textMode = font->getTextMode();
    }
    texts.push_back(drawn);
  }
  std::vector<DrawnText> texts;
  int measures = 0;
};

}  // namespace controls_test_support
