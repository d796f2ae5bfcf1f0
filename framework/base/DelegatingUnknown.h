// FPersistentInterface: the persistence interface of a foreign component.
// CmDelegatingOwner: told when wrappers are made and destroyed (the component host).
// CmDelegatingUnknown: a foreign component interface wrapped as a framework object.
// setComponentCreator / createComponentInstance: the component registry seam.
#pragma once

#include "framework/base/Object.h"
#include "framework/base/Uid.h"

class FPersistentInterface : public FUnknown {
 public:
  static const FUID kInterfaceId;  // {BA1A4637-3C9F-46D0-A65D-BA0EB85DA829}

  virtual FResult FW_COMCALL getClassID(FUID* classId) = 0;
  // attributes: the IUnknown of an attribute set (an FAttributeStore); 0 on success.
  virtual FResult FW_COMCALL save(FUnknown* attributes) = 0;
  virtual FResult FW_COMCALL load(FUnknown* attributes) = 0;

 protected:
  ~FPersistentInterface() = default;
};

class CmDelegatingUnknown;

class CmDelegatingOwner {
 public:
  virtual void wrapperCreated(CmDelegatingUnknown* wrapper) = 0;
  virtual void wrapperDestroyed(CmDelegatingUnknown* wrapper) = 0;

 protected:
  ~CmDelegatingOwner() = default;
};

// A new component instance (one reference) for a class id, or null; installed by the
// component registry.
using FComponentCreator = FUnknown* (*)(const FUID& classId);
void setComponentCreator(FComponentCreator creator);
FUnknown* createComponentInstance(const FUID& classId);

class CmDelegatingUnknown : public CmObject {
  CM_CLASS(CmDelegatingUnknown, CmObject)
 public:
  CmDelegatingUnknown() = default;
  // Takes over the caller's reference to target; tells the owner.
  CmDelegatingUnknown(FUnknown* target, CmDelegatingOwner* owner);
  CmDelegatingUnknown(const CmDelegatingUnknown& other);  // same target, new reference, no owner
  ~CmDelegatingUnknown() override;

  // Every id goes to the target; without a target, CmObject's own answer.
  FResult FW_COMCALL queryInterface(const FUID& id, void** object) override;
  CmObject* clone() const override { return new CmDelegatingUnknown(*this); }
  bool isEqual(const CmObject* other) const override;

  FUnknown* getTarget() const { return target_; }
  CmDelegatingOwner* getOwner() const { return owner_; }

  bool readBinary(FObjectArchive& archive) override;
  bool writeBinary(FObjectArchive& archive) override;
  bool storeState(FAttributeStore& attributes) override;    // "GUID" and "ObjData"
  bool restoreState(FAttributeStore& attributes) override;

 private:
  FPersistentInterface* persistent() const;  // with a reference, or null
  void replaceTarget(const FUID& classId);

  FUnknown* target_ = nullptr;
  CmDelegatingOwner* owner_ = nullptr;
};
