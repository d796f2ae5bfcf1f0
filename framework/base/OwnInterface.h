// answerOwnInterface: the queryInterface of a framework object that also implements one
// interface of its own: that interface for its id (one reference added), else CmObject's answer.
// FForwardingInterface: an interface embedded in its owner, counted and queried as the owner.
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

template <class Interface>
class FForwardingInterface : public Interface {
 public:
  explicit FForwardingInterface(CmObject* owner) : owner_(owner) {}
  FResult FW_COMCALL queryInterface(const FUID& id, void** object) override {
    return owner_->queryInterface(id, object);
  }
  uint32_t FW_COMCALL addRefThunk() override { return uint32_t(owner_->addRef()); }
  uint32_t FW_COMCALL releaseThunk() override { return uint32_t(owner_->release()); }

 protected:
  CmObject* owner_;
};
