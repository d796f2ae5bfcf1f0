/*
 * Implements the in-memory stream and the attribute set that the tests use. MemoryIO reads and
 * writes a byte vector at one shared position, so a test that has written must seek back before it
 * reads. FAttributes keeps texts and counted objects in two maps, of which the binary form carries
 * the texts alone, and registers itself with the framework's classes during static initialisation.
 */
#include "TestFixtures.h"

#include <cstring>

#include "framework/base/MetaClass.h"
#include "framework/base/Registration.h"

int64_t MemoryIO::read(void* buffer, int64_t count) {
  // Short reads return what is left: 2 when 4 are asked for and 2 remain, then 0 at the end.
  int64_t n = std::min<int64_t>(count, int64_t(bytes.size()) - position_);
  if (n <= 0) return 0;
  std::memcpy(buffer, bytes.data() + position_, size_t(n));
  position_ += n;
  return n;
}

int64_t MemoryIO::write(const void* buffer, int64_t count) {
  if (position_ + count > int64_t(bytes.size())) bytes.resize(size_t(position_ + count));
  std::memcpy(bytes.data() + position_, buffer, size_t(count));
  position_ += count;
  return count;
}

int64_t MemoryIO::seek(int64_t offset, int32_t mode) {
  int64_t base = mode == seekFromCurrent ? position_ : mode == seekFromEnd ? int64_t(bytes.size()) : 0;
  position_ = base + offset;
  return position_;
}

CM_REGISTER_CLASS(FAttributes, CmObject, 0);
CM_REGISTER_ALIAS(FAttributes, "Attributes");

// The tests run from gtest's main, so the classes register from this initialiser; that does
// not depend on initialisation order (the records are constant, the registry is made on demand).
static const bool gClassesRegistered =
    (registerFrameworkBase(),
     CmClassRegistry::registerClasses({&FAttributes::kMetaClass, &FAttributes::kAliasMetaClass}));

FAttributes::~FAttributes() {
  for (auto& entry : objects) entry.second->release();
}

bool FAttributes::setStringRef(const char* name, const char* text, bool) {
  strings[name] = text ? text : "";
  return true;
}

bool FAttributes::getString(const char* name, CmTextBase& out) {
  auto it = strings.find(name);
  if (it == strings.end()) return false;
  out.assign(it->second.c_str());
  return true;
}

bool FAttributes::setObject(const char* name, CmObject* object, bool owned) {
  if (!object) return true;
  // When the caller keeps its reference, the set adds one first, before the old entry is released,
  // so storing the same object again cannot delete it.
  if (!owned) object->addRef();
  auto it = objects.find(name);
  if (it != objects.end()) it->second->release();
  objects[name] = object;
  return true;
}

CmObject* FAttributes::getObject(const char* name, const char* className) {
  auto it = objects.find(name);
  if (it == objects.end() || (className && !it->second->isKindOf(className))) return nullptr;
  // The caller receives a reference of its own and must release it.
  it->second->addRef();
  return it->second;
}

bool FAttributes::writeBinary(FObjectArchive& archive) {
  FBinaryIO& io = *archive.getStream();
  io.writeInt32(int32_t(strings.size()));
  for (auto& entry : strings) {
    io.writeString(entry.first.c_str());
    io.writeString(entry.second.c_str());
  }
  return true;
}

bool FAttributes::readBinary(FObjectArchive& archive) {
  FBinaryIO& io = *archive.getStream();
  int32_t n = 0;
  if (!io.readInt32(n)) return false;
  for (int32_t i = 0; i < n; ++i) {
    CmText name, value;
    if (!name.readFromStream(io) || !value.readFromStream(io)) return false;
    // Entries are merged into the map, and those read before a failure stay.
    strings[name.text()] = value.text();
  }
  return true;
}
