// answerOwnInterface: the queryInterface of a framework object that also implements one
// interface of its own: that interface for its id (one reference added), else CmObject's answer.
#pragma once

#include "framework/base/Object.h"
#include "framework/base/Uid.h"

template <class Interface>
FResult answerOwnInterface(CmObject& self, Interface* face, const FUID& id, void** object) {
  if (object && id == Interface::kIid) {
    self.addRef();
    *object = face;
    return kResultOk;
  }
  return self.CmObject::queryInterface(id, object);
}
