// The host class registry: classes created by 16-byte class id for components (FHostClassEntry),
// wrapper functions by class name (FWrapperEntry), and the deferred registrations that static
// initialisers queue and the application runs once at its start.
#pragma once

#include "framework/base/Object.h"
#include "framework/base/Uid.h"

// A new object (one reference) or the interface of an existing service object.
using FHostCreator = FUnknown* (*)();
// The wrapper of an object, or null.
using FWrapFunction = FUnknown* (*)(CmObject* object);
using FRegistrationFunction = void (*)();

class FHostClassEntry : public CmObject {
  CM_CLASS_NAME(FHostClassEntry, CmObject)
 public:
  FHostClassEntry(const FUID& classId = FUID(), FHostCreator creator = nullptr)
      : classId(classId), creator(creator) {}
  FHostClassEntry(const FHostClassEntry& other)
      : CmObject(), classId(other.classId), creator(other.creator) {}
  CmObject* clone() const override { return new FHostClassEntry(*this); }
  // Against another entry: the class ids; otherwise identity.
  bool isEqual(const CmObject* other) const override;

  FUID classId;
  FHostCreator creator;
};

class FWrapperEntry : public CmObject {
  CM_CLASS_NAME(FWrapperEntry, CmObject)
 public:
  FWrapperEntry(const char* className = nullptr, FWrapFunction wrapFunction = nullptr)
      : className(className), wrapFunction(wrapFunction) {}
  FWrapperEntry(const FWrapperEntry& other)
      : CmObject(), className(other.className), wrapFunction(other.wrapFunction) {}
  CmObject* clone() const override { return new FWrapperEntry(*this); }

  const char* className;  // not copied: a static name
  FWrapFunction wrapFunction;
};

// Queues a registration function (static initialisers call this).
void addDeferredRegistration(FRegistrationFunction function);
// Runs the queued functions once, in order, and drops the queue.
void runDeferredRegistrations();
// Appends an entry; lookups answer the first entry of an id.
void registerClass(const FUID& classId, FHostCreator creator);
void registerWrapper(const char* className, FWrapFunction wrapFunction);
// Null for an unknown id or when the creator gives null.
FUnknown* createHostObject(const FUID& classId);
// The creation entry handed to components: 0 when *object received an object, else 1.
FResult FW_COMCALL createHostInstance(void* ignored, const FUID& classId, void** object);
// The wrapper registered for the object's class or its nearest ancestor; null when none.
FUnknown* createWrapper(CmObject* object);
// Drops every host class and wrapper entry (process exit and tests).
void clearHostClasses();
