// UScrollValue: an integer scroll position with a visible amount (page size), line and page
// steps, an optional step source that snaps positions to lines, and the pacing of automatic
// scrolling. UScrollStepSource: the snapping object.
#pragma once

#include <cstdint>

#include "framework/views/values/ValueKinds.h"

class UScrollStepSource {
 public:
  enum Kind { kSnap = 0, kLineStart = 1, kNextLineStart = 2 };
  virtual int32_t stepSource(int32_t position, int kind) = 0;

 protected:
  ~UScrollStepSource() = default;
};

class UScrollValue : public UIntValue {
  CM_CLASS(UScrollValue, UIntValue)
 public:
  UScrollValue() : UIntValue(0, 0) {}
  UScrollValue(const UScrollValue& other) = default;
  CmObject* clone() const override { return new UScrollValue(*this); }

  // A step source snaps a changed position first.
  void setValue(int32_t value) override;

  // A changed page size tells the dependants (hint 1).
  void setPageSize(int32_t size);
  int32_t getPageSize() const { return pageSize_; }
  // Steps of 0 or less are stored as 1.
  void setLineStep(int32_t step) { lineStep_ = step > 0 ? step : 1; }
  void setPageStep(int32_t step) { pageStep_ = step > 0 ? step : 1; }
  // With a step source: the length of the line at the position.
  int32_t getLineStep();
  int32_t getPageStep() const { return pageStep_; }
  // Not owned.
  void setStepSource(UScrollStepSource* source) { stepSource_ = source; }
  UScrollStepSource* getStepSource() const { return stepSource_; }

  // Whether an automatic scroll step may run now (speed 0..1: 500 ms down to 50 ms apart); a
  // yes arms the next delay. The clock is the controller's when there is one.
  bool autoScrollDue(double speed);
  static uint32_t autoScrollDelay(double speed);

 private:
  int32_t pageSize_ = -1;
  int32_t lineStep_ = 0;
  int32_t pageStep_ = 0;
  UScrollStepSource* stepSource_ = nullptr;
  uint32_t nextAutoScroll_ = 0;
  int32_t lastDelay_ = 0;
};
