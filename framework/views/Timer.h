// UTimer: the record of one framework timer, created, listed and stopped by the controller.
#pragma once

#include <cstdint>

#include "framework/base/Object.h"

class UTimer : public CmObject {
  CM_CLASS(UTimer, CmObject)
 public:
  UTimer(CmObject* target = nullptr, int32_t id = 0, int32_t interval = 0)
      : target(target), id(id), interval(interval) {}
  CmObject* clone() const override { return new UTimer(target, id, interval); }
  int notify(FMessage& /*message*/) override { return 0; }

  // UController::stopTimer on this record (which releases it).
  void stop();
  // The owner's stop: the record is stopped and released, under the current controller or,
  // when none is left (a record outlives the controller that made it), here. Nulls record.
  static void stopRecord(UTimer*& record);
  bool isRunning() const { return nativeId != 0; }

  CmObject* target;  // not owned
  int32_t id;
  int32_t interval;  // milliseconds
  uintptr_t nativeId = 0;  // SetTimer's result; pointer-sized, the record's address is its id
};
