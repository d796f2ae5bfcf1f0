/*
 * Gives framework objects their default behaviour: counted allocation, a reference count that
 * deletes the object, identity by class name and address, and forwarding of change notices. The
 * two counts are separate: operator new and delete keep one total for all objects, while addRef
 * and release work on a single object, whose last release reaches operator delete. Change calls
 * look up the registry each time, so they also work while none is installed.
 */
#include "framework/base/Object.h"

#include <atomic>
#include <cstring>

#include "framework/base/Interlocked.h"
#include "framework/base/MetaClass.h"
#include "framework/base/Uid.h"

const FUID kIUnknownId(0x00000000u, 0x00000000u, 0xC0000000u, 0x00000046u);

CmObject* CmObject::newInstance() { return new CmObject; }
// Null parent: this record ends the chain that CM_REGISTER_CLASS builds through
// &Parent::kMetaClass.
CmMetaClass CmObject::kMetaClass("CmObject", nullptr, &CmObject::newInstance,
                                 uint16_t(sizeof(CmObject)), 0);

namespace {
std::atomic<CmDependencyRegistry*> gDependencies{nullptr};
volatile int32_t gLiveObjects = 0;
}

void* CmObject::operator new(size_t size) {
  void* object = ::operator new(size);
  interlockedIncrement(&gLiveObjects);
  return object;
}

void* CmObject::operator new(size_t size, const std::nothrow_t&) noexcept {
  void* object = ::operator new(size, std::nothrow);
  if (object) interlockedIncrement(&gLiveObjects);
  return object;
}

void CmObject::operator delete(void* object) noexcept {
  if (!object) return;
  interlockedDecrement(&gLiveObjects);
  ::operator delete(object);
}

// Pairs with the nothrow new: the language calls this form when the constructor throws, which
// takes the object off the live count again.
void CmObject::operator delete(void* object, const std::nothrow_t&) noexcept {
  CmObject::operator delete(object);
}

int32_t CmObject::getLiveCount() { return __atomic_load_n(&gLiveObjects, __ATOMIC_SEQ_CST); }

bool cmNameEquals(const char* a, const char* b) {
  return a && b && std::strcmp(a, b) == 0;
}

FResult FW_COMCALL CmObject::queryInterface(const FUID& id, void** object) {
  if (!object) return kNoInterface;
  if (!id.isValid()) {
    *object = this;  // the object behind an interface pointer; no reference added
    return kResultOk;
  }
  if (id == kIUnknownId) {
    addRefThunk();
    *object = this;
    return kResultOk;
  }
  *object = nullptr;
  return kNoInterface;
}

const CmMetaClass* CmObject::getMetaClass() const { return &kMetaClass; }
bool CmObject::isEqualClass(const char* name) const { return cmNameEquals(name, "CmObject"); }
const char* CmObject::getClassName() const { return "CmObject"; }
bool CmObject::isKindOf(const char* name) const { return cmNameEquals(name, "CmObject"); }
CmObject* CmObject::clone() const { return new CmObject; }

bool CmObject::isEqual(const CmObject* other) const { return other == this; }

int CmObject::compare(const CmObject* other) const {
  uintptr_t a = reinterpret_cast<uintptr_t>(this), b = reinterpret_cast<uintptr_t>(other);
  return a == b ? 0 : (a > b ? 1 : -1);
}

int CmObject::hashCode(int buckets) const {
  if (buckets <= 0) return 0;
  // The whole address, so 64-bit builds hash as well as 32-bit ones.
  uint64_t address = reinterpret_cast<uintptr_t>(this);
  // Shifting by 4 drops low bits that alignment tends to keep equal: address 0x1230 gives 0x123 =
  // 291, which lands in bucket 1 of 10.
  return int((address >> 4) % uint64_t(buckets));
}

int CmObject::addRef() { return interlockedIncrement(&refCount_) + 1; }

int CmObject::release() {
  // interlockedDecrement returns the value before the decrement, so a count of 3 gives the result
  // 2, and of several threads releasing at once just one sees 1 and deletes. No member may be
  // touched after the delete.
  int32_t before = interlockedDecrement(&refCount_);
  if (before == 1) {
    delete this;
    return 0;
  }
  return before - 1;
}

bool CmObject::addDependent(CmObject* dependent) {
  CmDependencyRegistry* registry = CmDependencyRegistry::instance();
  return registry ? registry->addDependent(this, dependent) : false;
}

bool CmObject::removeDependent(CmObject* dependent) {
  CmDependencyRegistry* registry = CmDependencyRegistry::instance();
  return registry ? registry->removeDependent(this, dependent) : false;
}

void CmObject::changed(int32_t hint) {
  if (CmDependencyRegistry* registry = CmDependencyRegistry::instance())
    registry->changed(this, hint);
  afterChanged();
}

void CmObject::deferChanged(int32_t hint) {
  // An installed registry takes over running afterChanged, so calling it here as well would run it
  // twice for one change.
  if (CmDependencyRegistry* registry = CmDependencyRegistry::instance())
    registry->deferChanged(this, hint);
  else
    afterChanged();
}

CmDependencyRegistry* CmDependencyRegistry::instance() { return gDependencies.load(); }
void CmDependencyRegistry::install(CmDependencyRegistry* registry) { gDependencies.store(registry); }
