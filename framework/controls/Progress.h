// progressIdle: the pump long operations on the main thread call at each step. FProgressNotifier:
// the reporter they are handed (values of the framework over the io indicator). UProgressIntValue:
// an integer value whose changes pump. UProgressBar (with UProgressBarAnimation, its busy block):
// the bar control. UProgressStepper: several steps mapped onto one overall value.
#pragma once

#include <cstdint>

#include "framework/base/Text.h"
#include "framework/controls/Control.h"
#include "framework/io/Progress.h"
#include "framework/views/Animation.h"
#include "framework/views/values/ValueKinds.h"

class UDrawPort;
class UStringValue;
class UValue;

// Lets the message loop take one message at least every 250 ms (at once when a mouse button
// message waits), else delivers deferred changes and runs the controller's tracking step at most
// every 30 ms. Any window message may be handled inside the call.
void progressIdle();
// Only the controller's tracking step.
void progressTrackStep();
// The pump's process-wide stamps (controller ticks): its last message and its last idle work.
struct FProgressPumpStamps {
  uint32_t lastMessage = 0;
  uint32_t lastIdle = 0;
};
FProgressPumpStamps& progressPumpStamps();

class FProgressNotifier : public UProgressIndicator {
 public:
  // progress, text: reported to, not owned, may be null.
  explicit FProgressNotifier(UValue* progress = nullptr, UStringValue* text = nullptr);
  ~FProgressNotifier() override;
  FProgressNotifier(const FProgressNotifier&) = delete;
  FProgressNotifier& operator=(const FProgressNotifier&) = delete;

  void setText(const char* text) override;
  // The value operations do nothing without a progress value.
  void setMinimum(int32_t value) override;
  void setMaximum(int32_t value) override;
  void setValue(int32_t value) override;
  int32_t getValue() const override;  // 0 without a progress value
  void advance(int32_t step) override;
  virtual void setCancelled(bool on);
  virtual bool isCancelled() const;

  void setFlags(uint32_t flags) { flags_ = flags; }
  uint32_t getFlags() const { return flags_; }
  void setProgressValue(UValue* value) { progress_ = value; }
  void setTextValue(UStringValue* value) { text_ = value; }
  UValue* getProgressValue() const { return progress_; }
  // The abort flag's byte := 1 when there is a flag.
  void requestAbort();

 private:
  UValue* progress_;
  UStringValue* text_;
  UValue* cancel_;  // owned
  uint32_t flags_ = 1;
};

class UProgressIntValue : public UIntValue {
  CM_CLASS(UProgressIntValue, UIntValue)
 public:
  UProgressIntValue() : UIntValue(0, 1) {}
  UProgressIntValue(const UProgressIntValue& other) = default;
  CmObject* clone() const override { return new UProgressIntValue(*this); }
  // As the integer value does, then pumps.
  void setValue(int32_t value) override;
};

class UProgressBar;

class UProgressBarAnimation : public UAnimation {
  CM_CLASS_NAME(UProgressBarAnimation, UAnimation)
 public:
  static constexpr int32_t kInterval = 40;  // ms
  static constexpr int32_t kStep = 10;      // pixels a frame
  static constexpr int32_t kBlock = 100;    // block width

  explicit UProgressBarAnimation(UProgressBar* bar);
  UProgressBarAnimation(const UProgressBarAnimation&) = delete;
  // The empty bar over r and the block; false when the device is not a draw port.
  bool draw(CmObject* device, const URect& source, const URect& r) override;
  // One frame: the block moves, the bar is drawn at once; always continues.
  bool step() override;
  bool hasFrames() const { return true; }

  int32_t getPosition() const { return position_; }
  bool isForward() const { return forward_; }

 private:
  int32_t position_ = 0;
  int32_t stepSize_ = kStep;
  bool forward_ = true;
};

class UProgressBar : public UControl {
  CM_CLASS(UProgressBar, UControl)
 public:
  enum Style : uint32_t { kBorder = 0x1, kNoPercent = 0x2, kBusy = 0x4 };
  static constexpr int32_t kMaxPercentText = 59;

  UProgressBar() : UProgressBar(URect(), nullptr, 0) {}
  UProgressBar(const URect& frame, UValue* value, uint32_t style);
  // Style and text; never the source's animation.
  UProgressBar(const UProgressBar& other);
  ~UProgressBar() override;
  CmObject* clone() const override { return new UProgressBar(*this); }

  bool draw(const URect& updateRect) override;
  bool drawFrame(const URect& rect) override;
  // Draws the rectangle now when shown; only invalidates while painting is suspended.
  bool update(const URect& rect) override;
  using UControl::update;
  void resetBounds() override;
  bool isEditableControl() const override { return false; }

  // Null means the empty text; redrawn at once in a shown window.
  void setText(const char* text);
  const CmText& getText() const { return text_; }
  void setStyle(uint32_t bits);
  void addStyle(uint32_t bits) { setStyle(style_ | bits); }
  void removeStyle(uint32_t bits) { setStyle(style_ & ~bits); }
  uint32_t getStyle() const { return style_; }
  UProgressBarAnimation* getAnimation() const { return animation_; }
  // The text the bar shows for a fraction 0..1 (text, percentage or both); empty for none.
  void composeText(float fraction, CmTextBase& out) const;

 private:
  void releaseAnimation();

  uint32_t style_ = 0;
  CmText text_;
  UProgressBarAnimation* animation_ = nullptr;  // owned
};

class UProgressStepper : public CmObject {
 public:
  // All three values referenced; fraction and step source followed as their dependant.
  UProgressStepper(UValue* fractionSource, UValue* overall, UValue* stepSource);
  ~UProgressStepper() override;
  UProgressStepper(const UProgressStepper&) = delete;
  UProgressStepper& operator=(const UProgressStepper&) = delete;

  void update(CmObject* sender, int32_t hint) override;
  static constexpr int32_t kUnitsPerStep = 10000;
  // n <= 0 counts as 1; the overall maximum becomes n * 10000, at most INT32_MAX.
  void setStepCount(int32_t n);
  static int32_t overallMaximum(int32_t steps);
  void nextStep();
  void setStep(int32_t n);
  int32_t getStepCount() const { return stepCount_; }
  int32_t getCurrentStep() const { return currentStep_; }

 private:
  int32_t stepCount_ = 1;
  int32_t currentStep_ = 0;
  UValue* fraction_;
  UValue* overall_;
  UValue* step_;
};
