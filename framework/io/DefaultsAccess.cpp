/*
 * Exposes a defaults pool to components through two small interface views, one for typed values
 * and one for settings files. Both views keep only a pointer to the pool and forward reference
 * counting and queryInterface to it, so pool and views share one lifetime and one identity. The
 * value methods first resolve the group by name at version 0, then pass the key on to it, so a
 * group that can't be had turns into false or null. Two factories, registered by class id, decide
 * whether a caller works on the global pool or on a new one.
 */
#include <new>

#include "framework/base/HostClassRegistry.h"
#include "framework/io/Defaults.h"

const FUID FDefaultsInterface::kClassId(0x14960B00, 0xA15411D5, 0xBECC00A0, 0xC9A636BC);
const FUID FDefaultsInterface::kSecondClassId(0x6A534E7E, 0xFB5C424C, 0x8FA86035, 0x6CAA9C13);
const FUID FDefaultsFileInterface::kClassId(0x16F53ECD, 0xF4CC455A, 0xB765DA9F, 0x70E53E53);

// The views are members of the pool, so the reference is taken on the pool itself before a pointer
// into it is handed out. The casts matter: each id must yield the address of its own interface,
// not that of the pool. A null object pointer matches neither branch and goes to the base class.
FResult FW_COMCALL FDefaultPool::queryInterface(const FUID& id, void** object) {
  if (object && (id == FDefaultsInterface::kClassId || id == FDefaultsInterface::kSecondClassId)) {
    addRef();
    *object = static_cast<FDefaultsInterface*>(&access_);
    return kResultOk;
  }
  if (object && id == FDefaultsFileInterface::kClassId) {
    addRef();
    *object = static_cast<FDefaultsFileInterface*>(&fileAccess_);
    return kResultOk;
  }
  return CmObject::queryInterface(id, object);
}

FResult FW_COMCALL FDefaultsAccessor::queryInterface(const FUID& id, void** object) {
  return pool_->queryInterface(id, object);
}
uint32_t FW_COMCALL FDefaultsAccessor::addRefThunk() { return uint32_t(pool_->addRef()); }
uint32_t FW_COMCALL FDefaultsAccessor::releaseThunk() { return uint32_t(pool_->release()); }

bool FW_COMCALL FDefaultsAccessor::setInt(const char* group, const char* key, int32_t value) {
  FDefaults* defaults = pool_->getGroup(group, 0, true);
  return defaults && defaults->setInt(key, value);
}

// The out pointer is tested before it is dereferenced, so a null value gives false. Without a
// group, *value keeps what the caller had in it.
bool FW_COMCALL FDefaultsAccessor::getInt(const char* group, const char* key, int32_t* value) {
  FDefaults* defaults = pool_->getGroup(group, 0, true);
  return defaults && value && defaults->getInt(key, *value);
}

bool FW_COMCALL FDefaultsAccessor::setFloat(const char* group, const char* key, double value) {
  FDefaults* defaults = pool_->getGroup(group, 0, true);
  return defaults && defaults->setFloat(key, value);
}

bool FW_COMCALL FDefaultsAccessor::getFloat(const char* group, const char* key, double* value) {
  FDefaults* defaults = pool_->getGroup(group, 0, true);
  return defaults && value && defaults->getFloat(key, *value);
}

bool FW_COMCALL FDefaultsAccessor::setString(const char* group, const char* key,
                                             const char* text) {
  FDefaults* defaults = pool_->getGroup(group, 0, true);
  return defaults && defaults->setString(key, text);
}

const char* FW_COMCALL FDefaultsAccessor::getString(const char* group, const char* key) {
  FDefaults* defaults = pool_->getGroup(group, 0, true);
  return defaults ? defaults->getString(key) : nullptr;
}

bool FW_COMCALL FDefaultsAccessor::setObject(const char* group, const char* key,
                                             FUnknown* object) {
  FDefaults* defaults = pool_->getGroup(group, 0, true);
  if (!defaults) return false;
  if (!object) {
    defaults->remove(key);
    return false;
  }
  // A default-constructed id serves as the probe for a framework object. The answer is cast to
  // CmObject before isKindOf can be called on it, so whatever answers this id must return a
  // CmObject pointer, not another base of the object.
  void* framework = nullptr;
  if (object->queryInterface(FUID(), &framework) == kResultOk && framework &&
      static_cast<CmObject*>(framework)->isKindOf("CmObject")) {
    auto* cmObject = static_cast<CmObject*>(framework);
    cmObject->addRef();  // the group's own reference
    return defaults->setObject(key, CmRef<CmObject>::adopt(cmObject));
  }
  defaults->setInterface(key, object);
  return false;
}

FUnknown* FW_COMCALL FDefaultsAccessor::getObject(const char* group, const char* key) {
  FDefaults* defaults = pool_->getGroup(group, 0, true);
  return defaults ? defaults->getInterface(key) : nullptr;
}

FResult FW_COMCALL FDefaultsFileAccessor::queryInterface(const FUID& id, void** object) {
  return pool_->queryInterface(id, object);
}
uint32_t FW_COMCALL FDefaultsFileAccessor::addRefThunk() { return uint32_t(pool_->addRef()); }
uint32_t FW_COMCALL FDefaultsFileAccessor::releaseThunk() { return uint32_t(pool_->release()); }

bool FW_COMCALL FDefaultsFileAccessor::loadFile(const char* fileName, const char* rootName) {
  return pool_->loadFile(fileName, rootName);
}

bool FW_COMCALL FDefaultsFileAccessor::saveFile(const char* fileName, const char* rootName) {
  return pool_->saveFile(fileName, rootName);
}

namespace {

FUnknown* globalDefaults() { return FDefaultPool::global().getAccessor(); }

// Each call makes a separate pool. The pool pointer is dropped here, and the caller reaches the
// pool's count only through the returned view, whose releaseThunk forwards to it. A failed
// allocation gives null.
FUnknown* createDefaultsFile() {
  auto* pool = new (std::nothrow) FDefaultPool;
  return pool ? pool->getFileAccessor() : nullptr;
}

}  // namespace

void registerDefaultsHostClasses() {
  registerClass(FDefaultsInterface::kClassId, &globalDefaults);
  registerClass(FDefaultsInterface::kSecondClassId, &globalDefaults);
  registerClass(FDefaultsFileInterface::kClassId, &createDefaultsFile);
}
