// UAnimation: the base of timer-driven animations; one timer, a step per "Timer" message, and
// "AnimationDone" to the target when a step ends the run.
#pragma once

#include <cstdint>

#include "framework/base/Object.h"

class UTimer;
class URect;

class UAnimation : public CmObject {
  CM_CLASS(UAnimation, CmObject)
 public:
  static constexpr uint16_t kRepeatMask = 0x0F;
  static constexpr uint16_t kDirectionMask = 0xF0;
  static constexpr uint16_t kInterrupt = 0x40;
  static constexpr uint16_t kStopped = 0x1000;

  UAnimation(CmObject* target = nullptr, int32_t interval = 0)
      : interval_(interval), target_(target) {}
  // Interval, target and flags; the copy starts stopped, with no timer of its own.
  UAnimation(const UAnimation& other);
  ~UAnimation() override;
  CmObject* clone() const override { return new UAnimation(*this); }

  // True when the animation drew (or chose to draw nothing) in place of the bitmap.
  virtual bool draw(CmObject* device, const URect& source, const URect& destination);
  virtual bool prepare() { return true; }  // false forbids starting
  virtual bool step() { return false; }    // false ends the run

  void start();
  void requestStop() { flags_ |= kStopped; }
  void stop();
  void invalidateTarget(bool updateNow);
  int notify(FMessage& message) override;

  bool isRunning() const { return timer_ != nullptr; }
  UTimer* getTimer() const { return timer_; }
  uint16_t getFlags() const { return flags_; }
  void setFlags(uint16_t flags) { flags_ = flags; }
  int32_t getInterval() const { return interval_; }
  CmObject* getTarget() const { return target_; }

 private:
  int32_t interval_;
  CmObject* target_;  // not referenced
  UTimer* timer_ = nullptr;
  uint16_t flags_ = 0;
};
