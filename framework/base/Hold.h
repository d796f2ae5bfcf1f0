// Holds one reference to an object (null allowed) for a scope: taken here, released on leaving.
#pragma once

#include "framework/base/Object.h"

class CmHold {
 public:
  explicit CmHold(CmObject* object) : object_(object) {
    if (object_) object_->addRef();
  }
  ~CmHold() {
    if (object_) object_->release();
  }
  CmHold(const CmHold&) = delete;
  CmHold& operator=(const CmHold&) = delete;

 private:
  CmObject* object_;
};
