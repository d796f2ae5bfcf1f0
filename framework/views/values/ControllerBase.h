// FController: the base of controllers, an object with the handler interface. It hands out its
// values to components through IValueOwner.
#pragma once

#include "framework/base/Object.h"
#include "framework/views/values/Handler.h"

class FController : public UHandlerBase, public CmObject {
  CM_CLASS(FController, CmObject)
 public:
  FController() : owner_(this) {}
  FController(const FController& other) : UHandlerBase(other), CmObject(other), owner_(this) {}
  CmObject* clone() const override { return new FController(*this); }

  // The IValueOwner id answers the controller's value owner (a reference added); other ids as
  // CmObject answers them.
  FResult FW_COMCALL queryInterface(const FUID& id, void** object) override;

  // Counted as the object.
  void retainHandler() override { addRef(); }
  void releaseHandler() override { release(); }
  CmObject* getObject() override { return this; }
  UValue* findValue(const char* /*name*/) override { return nullptr; }

 private:
  UValueOwnerAccess owner_;
};
