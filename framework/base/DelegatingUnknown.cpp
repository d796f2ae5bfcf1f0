/*
 * Wraps a foreign component as a framework object and saves or restores it through the component's
 * own persistence interface. A saved form is the class id plus an attribute set that the component
 * fills. Loading runs the other way: the id creates a new component through the installed creator,
 * which replaces the current target and then receives the attributes. The wrapper holds one
 * reference to its target, and both directions fail when the target has no persistence interface.
 */
#include "framework/base/DelegatingUnknown.h"

#include <atomic>

#include "framework/base/MetaClass.h"
#include "framework/base/Persistence.h"
#include "framework/base/Text.h"

CM_REGISTER_CLASS(CmDelegatingUnknown, CmObject, 0);

const FUID FPersistentInterface::kInterfaceId(0xBA1A4637u, 0x3C9F46D0u, 0xA65DBA0Eu, 0xB85DA829u);

namespace {
std::atomic<FComponentCreator> gCreator{nullptr};
}

void setComponentCreator(FComponentCreator creator) { gCreator.store(creator); }

FUnknown* createComponentInstance(const FUID& classId) {
  // Loaded once, so the null test and the call use the same pointer even if another thread
  // installs a different creator.
  FComponentCreator creator = gCreator.load();
  return creator ? creator(classId) : nullptr;
}

CmDelegatingUnknown::CmDelegatingUnknown(FUnknown* target, CmDelegatingOwner* owner)
    : target_(target), owner_(owner) {
  if (owner_) owner_->wrapperCreated(this);
}

CmDelegatingUnknown::CmDelegatingUnknown(const CmDelegatingUnknown& other)
    : CmObject(), target_(other.target_) {
  // owner_ stays null in a copy, so the owner hears of neither its creation nor its destruction.
  if (target_) target_->addRefThunk();
}

CmDelegatingUnknown::~CmDelegatingUnknown() {
  if (target_) target_->releaseThunk();
  if (owner_) owner_->wrapperDestroyed(this);
}

FResult FW_COMCALL CmDelegatingUnknown::queryInterface(const FUID& id, void** object) {
  if (target_) return target_->queryInterface(id, object);
  return CmObject::queryInterface(id, object);
}

bool CmDelegatingUnknown::isEqual(const CmObject* other) const {
  if (other && other->isKindOf("CmDelegatingUnknown"))
    return static_cast<const CmDelegatingUnknown*>(other)->owner_ == owner_;
  return CmObject::isEqual(other);
}

FPersistentInterface* CmDelegatingUnknown::persistent() const {
  void* p = nullptr;
  if (!target_ || target_->queryInterface(FPersistentInterface::kInterfaceId, &p) != kResultOk)
    return nullptr;
  return static_cast<FPersistentInterface*>(p);
}

void CmDelegatingUnknown::replaceTarget(const FUID& classId) {
  // The old target goes before the new one exists. With no creator installed, or an id it cannot
  // build, target_ ends up null and persistent() then returns null.
  if (target_) target_->releaseThunk();
  target_ = createComponentInstance(classId);
}

bool CmDelegatingUnknown::readBinary(FObjectArchive& archive) {
  CmUID classId;
  classId.readBinary(archive);
  replaceTarget(classId.id());
  FPersistentInterface* state = persistent();
  FAttributeStore* attributes = FAttributeStore::create();
  bool ok = false;
  // The attributes are read before state is tested, so the archive still moves past them when the
  // component could not be created.
  if (attributes && attributes->readBinary(archive) && state)
    ok = state->load(attributes) == kResultOk;
  if (attributes) attributes->release();
  if (state) state->releaseThunk();
  return ok;
}

bool CmDelegatingUnknown::writeBinary(FObjectArchive& archive) {
  FPersistentInterface* state = persistent();
  if (!state) return false;
  FAttributeStore* attributes = FAttributeStore::create();
  bool ok = false;
  FUID classId;
  // Nothing reaches the archive until the component has both saved its state and named its class;
  // a refusal leaves the archive as it was.
  if (attributes && state->save(attributes) == kResultOk &&
      state->getClassID(&classId) == kResultOk) {
    CmUID id(classId);
    id.writeBinary(archive);
    ok = attributes->writeBinary(archive);
  }
  if (attributes) attributes->release();
  state->releaseThunk();
  return ok;
}

bool CmDelegatingUnknown::storeState(FAttributeStore& attributes) {
  FPersistentInterface* state = persistent();
  if (!state) return false;
  FUID classId;
  state->getClassID(&classId);
  char digits[FUID::kStringSize];
  classId.toString(digits);
  attributes.setStringRef("GUID", digits, false);
  FAttributeStore* data = FAttributeStore::create();
  bool ok = data && state->save(data) == kResultOk;
  // On success the attribute set keeps data, so only the failure path releases it here.
  if (ok)
    attributes.setObject("ObjData", data, true);
  else if (data)
    data->release();
  state->releaseThunk();
  return ok;
}

bool CmDelegatingUnknown::restoreState(FAttributeStore& attributes) {
  CmUID classId;
  classId.restoreState(attributes);
  replaceTarget(classId.id());
  FPersistentInterface* state = persistent();
  if (!state) return false;
  bool ok = false;
  // Without "ObjData" the result is false, although the target has already been replaced by a
  // fresh component.
  if (CmObject* data = attributes.getObject("ObjData", nullptr)) {
    ok = state->load(data) == kResultOk;
    data->release();
  }
  state->releaseThunk();
  return ok;
}
