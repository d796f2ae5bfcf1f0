/*
 * Writes and reads graphs of objects as tagged records, in two formats. A 32-bit head marks a
 * null, a mention of an earlier object or a class; the object then handles its own body through
 * the archive, which calls back into writeObject or readObject for what it holds. FBinaryArchive
 * names earlier records by their distance from the archive's start and puts a byte count before
 * each body, so a body can be skipped. FObjectTableArchive uses running numbers and no count, so
 * reader and writer must number in the same order.
 */
#include "framework/io/BinaryArchive.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "framework/base/Buffer.h"
#include "framework/base/MetaClass.h"
#include "framework/base/String.h"
#include "framework/io/AttrLists.h"
#include "framework/io/AttributeValue.h"
#include "framework/io/Attributes.h"
#include "framework/io/MemoryStream.h"

namespace {

// Heads share one int32: 0 is a null object, a positive value an object already in the archive, -1
// and -2 introduce class records, and other negative values are class references with the top bit
// set.
constexpr int32_t kAncestorHead = -2;
constexpr int32_t kClassHead = -1;
constexpr uint32_t kClassReference = 0x80000000u;

const CmMetaClass* findClassByName(const char* name) {
  CmClassRegistry* registry = CmClassRegistry::instance();
  return registry && name ? registry->findMetaClass(name) : nullptr;
}

// Only the low 16 bits of the class word go into the archive.
int16_t classVersion(const CmMetaClass* metaClass) {
  return int16_t(metaClass->getClassWord());
}

// A remembered object handed out again: one reference for the caller, its class checked.
CmObject* handOut(CmObject* object, const char* className, int32_t& status) {
  if (!object) {
    status = FObjectArchive::kNoObject;
    return nullptr;
  }
  if (className && !object->isKindOf(className)) {
    status = FObjectArchive::kWrongClass;
    return nullptr;
  }
  object->addRef();
  return object;
}

// The object's own read with the archive's version set to its class's for the time.
bool readVersioned(CmObject* object, FObjectArchive& archive, int16_t& field, int16_t version) {
  // Bodies nest, so the outer object's version must come back once the inner one is done.
  const int16_t saved = field;
  field = version;
  const bool ok = object->readBinary(archive);
  field = saved;
  return ok;
}

// Reads the object's body one level deeper; a fatal status from within stays as it is.
bool readNested(CmObject* object, FObjectArchive& archive, int16_t& field, int16_t version,
                int32_t& status) {
  if (!archive.enterNested()) return false;
  const bool ok = readVersioned(object, archive, field, version);
  archive.leaveNested();
  if (!ok && !FObjectArchive::isFatal(status)) status = FObjectArchive::kReadFailed;
  return ok;
}

// The record head; a short read is status -98.
bool readHead(FBinaryIO& stream, int32_t& head, int32_t& status) {
  if (stream.readInt32(head)) return true;
  status = FObjectArchive::kNoObject;
  return false;
}

}  // namespace

// The stored length counts the closing zero: "abc" gives 4 and four bytes, an empty text gives 1
// and one byte, a null text just 0.
bool writeStreamString(FBinaryIO& stream, const char* text) {
  if (!text) return stream.writeInt32(0);
  int32_t length = int32_t(strlen(text)) + 1;
  return stream.writeInt32(length) && stream.write(text, length) == length;
}

// ---------------------------------------------------------------- FBinaryArchive

FBinaryArchive::FBinaryArchive(FBinaryIO* stream, bool writing)
    : FObjectArchive(stream, writing) {
  // The archive may begin in the middle of a stream; offsets are relative to this position, so the
  // data can be moved as a block.
  start_ = stream ? stream->tell() : 0;
  if (start_ < 0) start_ = 0;
  if (writing) written_.reserve(1000);
  else objectsRead_.reserve(4096), classesRead_.reserve(100);
}

// Each entry holds one reference from readObject plus one for each keepObject call. Entries whose
// body failed to read hold a null object and were released there.
FBinaryArchive::~FBinaryArchive() {
  for (ObjectRead& entry : objectsRead_) {
    if (!entry.object) continue;
    for (int32_t i = 0; i < entry.keep; ++i) entry.object->release();
    entry.object->release();
  }
}

int32_t FBinaryArchive::offsetHere(int32_t back) {
  return int32_t(stream_->tell() - start_ - back);
}

// A class is written in full once and afterwards as its offset with the top bit set: offset 19
// becomes 0x80000013. The offset is that of the record's head, which is why it is taken before the
// head is written.
void FBinaryArchive::writeClassPart(const CmMetaClass* metaClass) {
  auto known = written_.find(metaClass);
  if (known != written_.end()) {
    stream_->writeInt32(int32_t(uint32_t(known->second) | kClassReference));
    return;
  }
  // Ancestors go nearest first, up to the first one already written. Stopping there is enough,
  // because a class is never entered without the rest of its chain.
  for (const CmMetaClass* parent = metaClass->getParent();
       parent && written_.find(parent) == written_.end(); parent = parent->getParent()) {
    written_[parent] = offsetHere();
    stream_->writeInt32(kAncestorHead);
    writeStreamString(*stream_, parent->getStoredName());
    stream_->writeInt16(classVersion(parent));
  }
  written_[metaClass] = offsetHere();
  stream_->writeInt32(kClassHead);
  writeStreamString(*stream_, metaClass->getStoredName());
  stream_->writeInt16(classVersion(metaClass));
}

bool FBinaryArchive::writeObject(CmObject* object, bool remember) {
  if (status_ != 0 || !stream_) return false;
  if (!object) return stream_->writeInt32(0);
  // Without remember the object is neither looked up nor entered, so a second mention writes its
  // whole body again.
  if (remember) {
    auto known = written_.find(object);
    if (known != written_.end()) return stream_->writeInt32(known->second);
  }
  const CmMetaClass* metaClass = object->getMetaClass();
  if (!metaClass) {
    status_ = kNoObject;
    return false;
  }
  writeClassPart(metaClass);
  // The body's length is unknown until it is written, so a zero holds the place and is overwritten
  // below. This field's offset also identifies the object: after a lone class record at 0 with an
  // 8-character name (4 + 4 + 9 + 2 bytes) it is 19.
  const int64_t countAt = stream_->tell();
  stream_->writeInt32(0);
  // Entered before the body is written, so an object met again inside its own body becomes a
  // reference instead of recursing without end.
  if (remember) written_[object] = int32_t(countAt - start_);
  if (!object->writeBinary(*this)) {
    status_ = kNoObject;
    return false;
  }
  const int64_t end = stream_->tell();
  stream_->seek(countAt, FBinaryIO::seekFromStart);
  // The count leaves out its own four bytes: a field at 19 and a body ending at 33 give 10. The
  // stream then returns to the end, or the next record would overwrite this body.
  stream_->writeInt32(int32_t(end - countAt - 4));
  stream_->seek(end, FBinaryIO::seekFromStart);
  return getStatus() == 0;
}

bool FBinaryArchive::writeClass(const CmMetaClass* metaClass) {
  if (status_ != 0 || !stream_ || !metaClass) return false;
  writeClassPart(metaClass);
  // The empty byte count gives the record the same layout as an object's, so readClassPart serves
  // both.
  return stream_->writeInt32(0);
}

const FBinaryArchive::ClassRead* FBinaryArchive::findClass(int32_t offset) const {
  auto at = std::lower_bound(classesRead_.begin(), classesRead_.end(), offset,
                             [](const ClassRead& c, int32_t o) { return c.offset < o; });
  return at != classesRead_.end() && at->offset == offset ? &*at : nullptr;
}

// The closing null ends the loop in allowsClass when this array serves as allowed_, so new names
// go before it.
const char* const kAttributeDataClasses[] = {
    "CmObject",        "CmString",           "FAttributes",     "Attributes",
    "FAttrList",       "FAttributeValue",    "FStringIDAttribute", "FIntIDAttribute",
    "FStringList",     "FIntList",           "FFloatList",      "FSubList",
    "FObjectList",     "FMemoryStream",      nullptr};

// The filter and the list must both agree when both are set; with neither, each non-null name
// passes. Names are compared exactly, so listing a base class does not admit its subclasses.
bool FBinaryArchive::allowsClass(const char* className) {
  if (!className) return false;
  if (filter_ && !filter_(className)) return false;
  if (!allowed_) return true;
  for (const char* const* name = allowed_; *name; ++name)
    if (std::strcmp(*name, className) == 0) return true;
  return false;
}

// Keeps classesRead_ sorted by offset for the binary search. A refused or unregistered class is
// entered too, with a null metaClass and version -1, so later references to it resolve and their
// bodies can be skipped. The returned pointer holds only until the next insertion.
const FBinaryArchive::ClassRead* FBinaryArchive::enterClass(int32_t offset, const char* name,
                                                            int16_t version) {
  const CmMetaClass* metaClass = allowsClass(name) ? findClassByName(name) : nullptr;
  auto at = std::lower_bound(classesRead_.begin(), classesRead_.end(), offset,
                             [](const ClassRead& c, int32_t o) { return c.offset < o; });
  if (at != classesRead_.end() && at->offset == offset) return &*at;
  at = classesRead_.insert(at, {offset, metaClass, int16_t(metaClass ? version : -1), name});
  return &*at;
}

FBinaryArchive::ObjectRead* FBinaryArchive::findObject(int32_t offset) {
  auto at = std::lower_bound(objectsRead_.begin(), objectsRead_.end(), offset,
                             [](const ObjectRead& o, int32_t value) { return o.offset < value; });
  return at != objectsRead_.end() && at->offset == offset ? &*at : nullptr;
}

// Starts after the head has been read and ends just behind the byte count, at the body. Any
// ancestor records are entered on the way to the class record itself.
bool FBinaryArchive::readClassPart(const ClassRead** found, int32_t* byteCount, int32_t head) {
  CmText name;
  int16_t version = 0;
  while (head == kAncestorHead) {
    // The head is already consumed, so stepping back 4 bytes gives the offset the writer noted for
    // this record.
    int32_t offset = offsetHere(4);
    if (!name.readFromStream(*stream_)) {
      status_ = kWrongClass;
      return false;
    }
    stream_->readInt16(version);
    enterClass(offset, name.text() ? name.text() : "", version);
    if (!stream_->readInt32(head)) {
      status_ = kNoObject;
      return false;
    }
  }
  if (head == kClassHead) {
    int32_t offset = offsetHere(4);
    if (!name.readFromStream(*stream_) || !stream_->readInt16(version)) {
      status_ = kNoObject;
      return false;
    }
    *found = enterClass(offset, name.text() ? name.text() : "", version);
  } else {
    int32_t offset = int32_t(uint32_t(head) & ~kClassReference);
    *found = findClass(offset);
    if (!*found) {
      // A class record further on: fetch it and come back.
      const int64_t here = stream_->tell();
      int32_t recordHead = 0;
      bool ok = stream_->seek(start_ + offset, FBinaryIO::seekFromStart) >= 0 &&
                stream_->readInt32(recordHead) &&
                (recordHead == kClassHead || recordHead == kAncestorHead) &&
                name.readFromStream(*stream_) && stream_->readInt16(version);
      // The position is restored whether or not the fetch worked, since the byte count follows the
      // reference and not the fetched record.
      stream_->seek(here, FBinaryIO::seekFromStart);
      if (!ok) {
        status_ = kNoObject;
        return false;
      }
      *found = enterClass(offset, name.text() ? name.text() : "", version);
    }
  }
  // A negative count would send the reader backwards.
  if (!stream_->readInt32(*byteCount) || *byteCount < 0) {
    status_ = kNoObject;
    return false;
  }
  return true;
}

// The caller gets one reference. A null result with status 0 means a stored null or a class that
// was refused or unknown; other failures set the status, and a nonzero status makes further calls
// return null at once.
CmObject* FBinaryArchive::readObject(const char* className, bool remember) {
  int32_t head = 0;
  if (writing_ || !stream_ || status_ != 0 || !readHead(*stream_, head, status_) || head == 0)
    return nullptr;
  if (head > 0) {
    // An object may not hold itself, directly or through what it holds.
    if (isBeingRead(reading_, head)) {
      status_ = kSelfReference;
      return nullptr;
    }
    ObjectRead* entry = findObject(head);
    return handOut(entry ? entry->object : nullptr, className, status_);
  }
  const ClassRead* found = nullptr;
  int32_t byteCount = 0;
  if (!readClassPart(&found, &byteCount, head)) return nullptr;
  const int64_t bodyAt = stream_->tell();
  const int64_t end = bodyAt + byteCount;
  // The offset of the byte count, the same value writeObject entered for the object.
  const int32_t offset = int32_t(bodyAt - 4 - start_);
  if (findObject(offset)) {
    // Only a damaged archive leads back into a record already read: its object stays as it is.
    status_ = kNoObject;
    stream_->seek(end, FBinaryIO::seekFromStart);
    return nullptr;
  }
  // Copied out because reading the body can add classes and move the entry that found points at.
  const CmMetaClass* metaClass = found->metaClass;
  const int16_t version = found->version;
  // The status stays 0: the byte count lets the reader pass over the body and go on with the next
  // record.
  if (!metaClass) {
    stream_->seek(end, FBinaryIO::seekFromStart);
    return nullptr;
  }
  CmObject* object = metaClass->createInstance();
  if (!object) {
    status_ = kNoObject;
    stream_->seek(end, FBinaryIO::seekFromStart);
    return nullptr;
  }
  if (className && !object->isKindOf(className)) {
    object->release();
    status_ = kWrongClass;
    stream_->seek(end, FBinaryIO::seekFromStart);
    return nullptr;
  }
  // The archive's own reference, added to the caller's. The entry is made before the body is read
  // so that objects inside it are inserted around an existing offset.
  if (remember) {
    auto at = std::lower_bound(objectsRead_.begin(), objectsRead_.end(), offset,
                               [](const ObjectRead& o, int32_t value) { return o.offset < value; });
    objectsRead_.insert(at, {offset, object, 0});
    object->addRef();
  }
  // Marks this record as open; a reference to it from inside its own body then gives
  // kSelfReference.
  reading_.push_back(offset);
  bool ok = readNested(object, *this, version_, version, status_);
  reading_.pop_back();
  if (ok && stream_->tell() > end) {
    // A body that reads past its stored length has read the records after it as its own.
    ok = false;
    if (!isFatal(status_)) status_ = kReadFailed;
  }
  if (!ok) {
    if (remember) {
      // Searched again because nested reads may have shifted the entries. The entry stays with a
      // null object, so later references to it give kNoObject rather than a half-read object.
      if (ObjectRead* entry = findObject(offset)) {
        entry->object = nullptr;
        object->release();
      }
    }
    object->release();
    if (!isFatal(status_)) stream_->seek(end, FBinaryIO::seekFromStart);
    return nullptr;
  }
  // A body may read less than was stored; the rest is skipped so that the next record starts at
  // the right place.
  if (stream_->tell() != end) stream_->seek(end, FBinaryIO::seekFromStart);
  return object;
}

// Gives the version of the first record of that name in offset order: 0 when the name has not been
// met, -1 when the class was refused or unknown.
int16_t FBinaryArchive::getClassVersion(const char* className) {
  for (const ClassRead& c : classesRead_)
    if (className && c.name == className) return c.version;
  return 0;
}

// Adds a reference that the archive gives back in its destructor, counted in keep. Objects that
// were not remembered give false.
bool FBinaryArchive::keepObject(CmObject* object) {
  for (ObjectRead& entry : objectsRead_) {
    if (entry.object == object && object) {
      object->addRef();
      ++entry.keep;
      return true;
    }
  }
  return false;
}

// Unlike readObject, this leaves version_ set to the class's version after returning. The class
// may be null with status 0 when it was refused or unknown.
const CmMetaClass* FBinaryArchive::readClass() {
  if (writing_ || !stream_) return nullptr;
  int32_t head = 0;
  if (!stream_->readInt32(head) || head >= 0) {
    status_ = kNoObject;
    return nullptr;
  }
  const ClassRead* found = nullptr;
  int32_t byteCount = 0;
  if (!readClassPart(&found, &byteCount, head)) return nullptr;
  stream_->seek(byteCount, FBinaryIO::seekFromCurrent);
  version_ = found->version;
  return found->metaClass;
}

// ---------------------------------------------------------------- FObjectTableArchive

FObjectTableArchive::FObjectTableArchive(FBinaryIO* stream, bool writing)
    : FObjectArchive(stream, writing) {
  if (!writing) {
    table_.reserve(4096);
    // Fills slot 0, so real entries start at 1 and a head of 0 can only mean null.
    table_.push_back({0, nullptr, nullptr});
  }
}

FObjectTableArchive::~FObjectTableArchive() {
  for (Entry& entry : table_)
    if (entry.object) entry.object->release();
}

void FObjectTableArchive::writeClassPart(const CmMetaClass* metaClass) {
  auto known = numbers_.find(metaClass);
  if (known != numbers_.end()) {
    stream_->writeInt32(int32_t(uint32_t(known->second) | kClassReference));
    return;
  }
  stream_->writeInt32(kClassHead);
  writeStreamString(*stream_, metaClass->getStoredName());
  stream_->writeInt16(classVersion(metaClass));
  // Classes and objects draw from the same sequence, and the reader appends one table entry for
  // each number given out here.
  numbers_[metaClass] = next_++;
}

bool FObjectTableArchive::writeObject(CmObject* object, bool remember) {
  if (!stream_) return false;
  if (!object) return stream_->writeInt32(0);
  if (remember) {
    auto known = numbers_.find(object);
    if (known != numbers_.end()) return stream_->writeInt32(known->second);
  }
  const CmMetaClass* metaClass = object->getMetaClass();
  if (!metaClass) return false;
  writeClassPart(metaClass);
  // The object takes its number after its class and before anything in its body. On reading, a
  // first object's class is thus entry 1, the object 2, and a nested object of the same class 3.
  if (remember) numbers_[object] = next_++;
  if (!object->writeBinary(*this)) {
    if (status_ == 0) status_ = kNoObject;
    return false;
  }
  return getStatus() == 0;
}

bool FObjectTableArchive::writeClass(const CmMetaClass* metaClass) {
  if (!stream_ || !metaClass) return false;
  writeClassPart(metaClass);
  return true;
}

// A new class is appended to the table; otherwise the number must name an existing class entry.
// Zero, a number past the end or an entry holding an object gives null. The pointer holds only
// until the table grows.
const FObjectTableArchive::Entry* FObjectTableArchive::readClassPart(int32_t head) {
  if (head == kClassHead) {
    CmText name;
    int16_t version = 0;
    if (!name.readFromStream(*stream_) || !stream_->readInt16(version)) return nullptr;
    table_.push_back({version, findClassByName(name.text()), nullptr});
    return &table_.back();
  }
  size_t number = uint32_t(head) & ~kClassReference;
  if (number == 0 || number >= table_.size() || table_[number].object) return nullptr;
  return &table_[number];
}

CmObject* FObjectTableArchive::readObject(const char* className, bool remember) {
  int32_t head = 0;
  if (writing_ || !stream_ || status_ != 0 || !readHead(*stream_, head, status_) || head == 0)
    return nullptr;
  if (head > 0) {
    if (isBeingRead(reading_, head)) {
      status_ = kSelfReference;
      return nullptr;
    }
    return handOut(size_t(head) < table_.size() ? table_[size_t(head)].object : nullptr,
                   className, status_);
  }
  const Entry* entry = readClassPart(head);
  // With no byte count the body of an unknown class cannot be skipped, so this is an error here,
  // while FBinaryArchive passes over it.
  if (!entry || !entry->metaClass) {
    status_ = kNoObject;
    return nullptr;
  }
  // Taken before the push_back below, which may move the table and leave entry dangling.
  const int16_t version = entry->version;
  CmObject* object = entry->metaClass->createInstance();
  size_t number = 0;
  // remember must match the value used when writing; otherwise later numbers shift and references
  // reach the wrong entries. The slot is appended even for a null object, for the same reason.
  if (remember) {
    number = table_.size();
    table_.push_back({0, nullptr, object});
    if (object) object->addRef();
  }
  if (!object) {
    status_ = kNoObject;
    return nullptr;
  }
  if (className && !object->isKindOf(className)) {
    object->release();
    status_ = kWrongClass;
    return nullptr;
  }
  if (remember) reading_.push_back(int32_t(number));
  const bool ok = readNested(object, *this, version_, version, status_);
  if (remember) reading_.pop_back();
  if (!ok) {
    if (remember) {
      // The slot is emptied but not removed, because entries after it are found by their index.
      // Two references go: the table's and the caller's.
      table_[number].object = nullptr;
      object->release();
    }
    object->release();
    return nullptr;
  }
  return object;
}

const CmMetaClass* FObjectTableArchive::readClass() {
  if (writing_ || !stream_) return nullptr;
  int32_t head = 0;
  if (!stream_->readInt32(head) || head >= 0) return nullptr;
  const Entry* entry = readClassPart(head);
  if (!entry) {
    status_ = kNoObject;
    return nullptr;
  }
  // As in the other archive's readClass, the version stays set for the caller; there is no byte
  // count to step over.
  version_ = entry->version;
  return entry->metaClass;
}
