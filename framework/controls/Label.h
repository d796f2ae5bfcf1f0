// ULabel: a static text (the view's name) drawn with its own font and alignment, able to size
// itself to the text. UBlinkingLabel: a label that shows and hides itself on the idle broadcast.
#pragma once

#include <cstdint>

#include "framework/views/Colors.h"
#include "framework/views/View.h"

class FMessage;

class ULabel : public UView {
  CM_CLASS(ULabel, UView)
 public:
  enum Align : uint32_t { kLeft = 0x1, kRight = 0x2, kTop = 0x10, kBottom = 0x20, kWrap = 0x40 };
  static constexpr uint32_t kAutoSize = 0x1;

  ULabel() = default;
  ULabel(const URect& frame, const char* text, uint32_t alignFlags, uint32_t labelFlags);
  ULabel(const ULabel& other);
  CmObject* clone() const override { return new ULabel(*this); }

  bool draw(const URect& updateRect) override;
  void setName(const char* text) override;
  void resizeSubViews(const URect& oldBounds) override;
  // Sizes the label to its text; the margins are ignored.
  void fitToSubViews(int32_t rightMargin, int32_t bottomMargin) override;
  virtual void setFont(const UFont& font);

  const UFont& getFont() const { return font_; }
  uint32_t getAlignFlags() const { return alignFlags_; }
  uint32_t getLabelFlags() const { return labelFlags_; }

 private:
  UFont font_;
  uint32_t alignFlags_ = 0;
  uint32_t labelFlags_ = 0;
};

class UBlinkingLabel : public ULabel {
 public:
  UBlinkingLabel(const URect& frame, const char* text, uint32_t alignFlags, uint32_t labelFlags)
      : ULabel(frame, text, alignFlags, labelFlags) {}
  UBlinkingLabel(const UBlinkingLabel&) = delete;
  ~UBlinkingLabel() override;

  // "Idle": visible in the second half of each period, by the message's "CurrentTicks" (the
  // controller's clock when it has none).
  int notify(FMessage& message) override;
  void setBlinking(bool on);
  bool isBlinking() const { return blinking_; }
  void setPeriod(int32_t milliseconds) { period_ = milliseconds > 0 ? milliseconds : 500; }

 private:
  bool blinking_ = false;
  int32_t period_ = 500;
};
