/*
 * Sends an IValueOwner query with a non-null result pointer to the embedded owner_, and the rest
 * to CmObject.
 */
#include "framework/views/values/ControllerBase.h"

#include "framework/base/MetaClass.h"
#include "framework/base/Uid.h"

CM_REGISTER_CLASS(FController, CmObject, 0);

FResult FW_COMCALL FController::queryInterface(const FUID& id, void** object) {
  if (object && id == IValueOwner::kIid) return owner_.queryInterface(id, object);
  return CmObject::queryInterface(id, object);
}
