#include "TestArchive.h"

#include "framework/base/MetaClass.h"
#include "framework/base/Text.h"
#include "framework/io/Registration.h"

// The tests run from gtest's main, so the classes register from this initialiser; that does
// not depend on initialisation order (the records are constant, the registry is made on demand).
static const bool gClassesRegistered = (registerFrameworkIo(), true);

CmObject* TestArchive::readObject(const char* className, bool) {
  CmText name;
  if (!stream_->readString(name)) {
    setStatus(kNoObject);
    return nullptr;
  }
  if (!name.hasBuffer()) return nullptr;
  CmObject* object = CmClassRegistry::createObject(name.text());
  if (!object) {
    setStatus(kNoObject);
    return nullptr;
  }
  if (!object->readBinary(*this)) {
    setStatus(kReadFailed);
    object->release();
    return nullptr;
  }
  if (className && !object->isKindOf(className)) {
    setStatus(kWrongClass);
    object->release();
    return nullptr;
  }
  return object;
}

bool TestArchive::writeObject(CmObject* object, bool) {
  if (!object) return stream_->writeString(nullptr);
  return stream_->writeString(object->getClassName()) && object->writeBinary(*this);
}

bool TestArchive::keepObject(CmObject* object) {
  if (!object) return false;
  object->addRef();
  kept_.push_back(object);
  return true;
}

TestArchive::~TestArchive() {
  for (CmObject* object : kept_) object->release();
}
