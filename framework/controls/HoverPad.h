// UHoverPad: an invisible area whose value is 1 while the mouse rests over it. One pad in the
// program is active at a time; a pad may wait for a short dwell or for a held modifier, and
// stays active while a text edit the mouse left is being edited.
#pragma once

#include <cstdint>

#include "framework/controls/Control.h"

class UTimer;

class UHoverPad : public UControl {
  CM_CLASS(UHoverPad, UControl)
 public:
  enum Style : uint32_t { kDelayed = 0x1, kModifier = 0x2 };
  static constexpr int32_t kDwellMilliseconds = 75;

  UHoverPad() = default;
  // Takes its own reference to the value (null: a default value).
  UHoverPad(const URect& frame, UValue* value, uint32_t style);
  // Copies the style; the copy runs no dwell timer.
  UHoverPad(const UHoverPad& other) : UControl(other), style_(other.style_) {}
  UHoverPad& operator=(const UHoverPad&) = delete;
  ~UHoverPad() override;
  CmObject* clone() const override { return new UHoverPad(*this); }

  void update(CmObject* sender, int32_t hint) override;
  int notify(FMessage& message) override;
  bool onMouseDown(const UPoint& point) override;
  bool onMouseMove(const UPoint& point) override;
  bool onMouseEnter(const UPoint& point) override;
  bool onMouseLeave(const UPoint& point) override;

  // Makes pad the active one (null: none): the previous one's value goes to 0 and its
  // reference is released; the new one is held and its value goes to 1.
  static void activate(UHoverPad* pad);
  static UHoverPad* getActive();  // not counted
  static CmObject* getWatchedEdit();  // not counted

  uint32_t getStyle() const { return style_; }
  UTimer* getDwellTimer() const { return dwell_; }

 private:
  void stopDwell();
  static void forgetWatchedEdit();

  uint32_t style_ = 0;
  UTimer* dwell_ = nullptr;
};
