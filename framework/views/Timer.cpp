#include "framework/views/Timer.h"

#include "framework/views/Controller.h"

void UTimer::stopRecord(UTimer*& record) {
  UTimer* timer = record;
  record = nullptr;
  if (!timer) return;
  if (UController* controller = UController::get())
    controller->stopTimer(timer);
  else
    timer->release();  // no controller lists it any more
}
