/*
 * Keeps a scroll position on line boundaries when a step source is set, and spaces out automatic
 * scroll steps.
 */
#include "framework/views/values/ScrollValue.h"

#include <windows.h>

#include "framework/base/MetaClass.h"
#include "framework/views/Controller.h"

CM_REGISTER_CLASS(UScrollValue, UIntValue, 0);

void UScrollValue::setValue(int32_t value) {
  // Setting the current position again skips the snapping.
  if (stepSource_ && value != value_) value = stepSource_->stepSource(value, UScrollStepSource::kSnap);
  UIntValue::setValue(value);
}

void UScrollValue::setPageSize(int32_t size) {
  if (size == pageSize_) return;
  pageSize_ = size;
  changed(kHintChanged);
}

int32_t UScrollValue::getLineStep() {
  if (!stepSource_) return lineStep_;
  // A line that starts at 40 with the next at 58 gives a step of 18.
  return stepSource_->stepSource(value_, UScrollStepSource::kNextLineStart) -
         stepSource_->stepSource(value_, UScrollStepSource::kLineStart);
}

uint32_t UScrollValue::autoScrollDelay(double speed) {
  if (!(speed > 0.0)) speed = 0.0;  // NaN counts as 0
  if (speed > 1.0) speed = 1.0;
  // Speed 0.5 gives 275 ms.
  return uint32_t((1.0 - speed) * 450.0 + 50.0);
}

bool UScrollValue::autoScrollDue(double speed) {
  UController* controller = UController::get();
  const uint32_t now = controller ? controller->getTickCount() : GetTickCount();
  // The signed difference survives the wrap of the tick counter. More than lastDelay_ ahead means
  // the armed time is stale, so the step runs.
  const int32_t ahead = int32_t(nextAutoScroll_ - now);
  if (ahead > 0 && ahead <= lastDelay_) return false;
  lastDelay_ = int32_t(autoScrollDelay(speed));
  nextAutoScroll_ = now + uint32_t(lastDelay_);
  return true;
}
