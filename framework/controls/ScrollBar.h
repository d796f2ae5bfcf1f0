// UScrollBar: the native Windows scroll bar as a child window of the control's window, kept in
// step with its value (a UScrollValue gives page size and steps) and driving it back from the
// bar's scroll codes, announcing the scrolling phase to its window.
#pragma once

#include <cstdint>

#include "framework/controls/DialogControl.h"
#include "framework/views/Window.h"

class UScrollBar : public UDialogControl, public UNativeScrollReceiver {
  CM_CLASS(UScrollBar, UDialogControl)
 public:
  // Set from the first scroll code up to SB_ENDSCROLL.
  static constexpr uint32_t kScrolling = 0x100000;

  UScrollBar() = default;
  // value null: a new UScrollValue the control alone holds. The frame's thickness becomes the
  // scheme's scroll-bar width (metric 6).
  UScrollBar(const URect& frame, int16_t vertical, UValue* value);
  UScrollBar(const UScrollBar& other);
  ~UScrollBar() override;
  CmObject* clone() const override { return new UScrollBar(*this); }

  void update(CmObject* sender, int32_t hint) override;
  int notify(FMessage& message) override;
  bool drawFrame(const URect&) override { return true; }
  bool setActive(bool) override { return true; }
  bool onMouseDown(const UPoint&) override { return true; }
  bool onKeyDown(const UKeyCode&) override { return true; }
  bool onKeyUp(const UKeyCode&) override { return true; }
  bool detachedFromWindow(UView* parent) override;
  bool attachedToWindow(UView* parent) override;
  void onScroll(int code, int position) override;

  bool isVertical() const { return vertical_ != 0; }
  // From a bound UScrollValue, else 5, 1 and 1.
  int32_t getPageStep() const;
  int32_t getLineStep() const;
  int32_t getPageSize() const;
  // Range, page and position to the native bar; enabled exactly when the range is not empty.
  void synchronize();

 private:
  void destroyNative();

  int16_t vertical_ = 0;
};

// Registers the scroll bar as the scheme's standard control 4.
void registerScrollBar();
