/*
 * Gives the container tests elements with known values and an archive that stores an object as its
 * class name followed by its binary form. Both element classes are registered during static
 * initialisation, because RecordArchive::readObject creates objects by name before handing them
 * the stream. valuesOf reduces a container to plain ints that a test can compare.
 */
#include "ContainerFixtures.h"

#include <memory>

#include "framework/base/MetaClass.h"

CM_REGISTER_CLASS(TestValue, CmObject, 0);
CM_REGISTER_CLASS(TestRank, CmObject, 0);
static const bool gValuesRegistered =
    CmClassRegistry::registerClasses({&TestValue::kMetaClass, &TestRank::kMetaClass});

int TestValue::live = 0;

int valueOf(const CmObject* object) {
  if (auto* v = dynamic_cast<const TestValue*>(object)) return v->value;
  if (auto* r = dynamic_cast<const TestRank*>(object)) return r->value;
  // Null ends here too, since dynamic_cast passes it through.
  return -999999;
}

bool TestValue::isEqual(const CmObject* other) const {
  auto* v = dynamic_cast<const TestValue*>(other);
  return v && v->value == value;
}

int TestValue::compare(const CmObject* other) const {
  int o = valueOf(other);
  return value == o ? 0 : (value > o ? 1 : -1);
}

int TestValue::hashCode(int buckets) const {
  // Adding buckets lifts a negative remainder into range: -7 with 5 buckets gives -2, then 3.
  return buckets > 0 ? ((value % buckets) + buckets) % buckets : 0;
}

bool TestValue::readBinary(FObjectArchive& archive) {
  int32_t v = 0;
  if (!archive.getStream()->readInt32(v)) return false;
  value = v;
  return true;
}

bool TestValue::writeBinary(FObjectArchive& archive) {
  return archive.getStream()->writeInt32(value);
}

int TestRank::compare(const CmObject* other) const {
  int o = valueOf(other);
  return value == o ? 0 : (value > o ? 1 : -1);
}

CmObject* RecordArchive::readObject(const char* className, bool) {
  CmText name;
  // A stored null has an empty name, so it returns nullptr just as a failed read does.
  if (!name.readFromStream(*getStream()) || name.isEmpty()) return nullptr;
  CmObject* object = CmClassRegistry::createObject(name.text());
  if (!object) return nullptr;
  // A null className accepts any class. The new object is released on a mismatch or a failed read,
  // so the caller gets either a complete object or nothing.
  if ((className && !object->isKindOf(className)) || !object->readBinary(*this)) {
    object->release();
    return nullptr;
  }
  return object;
}

bool RecordArchive::writeObject(CmObject* object, bool) {
  if (!object) return getStream()->writeString(nullptr);
  return getStream()->writeString(object->getClassName()) && object->writeBinary(*this);
}

std::vector<int> valuesOf(const CmContainer& container) {
  std::vector<int> values;
  std::unique_ptr<CmIterator> it(container.newIterator());
  while (!it->isDone()) values.push_back(valueOf(it->next()));
  return values;
}
