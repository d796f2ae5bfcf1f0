/*
 * Keeps one typed value per cell in a union, with a flag word that says which member is live and
 * what clear() has to give back. A setter releases the old content unless it can be reused, writes
 * the new member and rebuilds the flags. Keyed cells put a name or an id in front of the value,
 * and the two tables hold such cells in arrays made when first needed: create() finds or adds the
 * entry, then a setter fills it. Binary reading and writing pass through one process-wide form
 * that must be installed first.
 */
#include "framework/io/AttributeValue.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#include "framework/base/MetaClass.h"
#include "framework/base/Persistence.h"
#include "framework/base/String.h"
#include "framework/base/Uid.h"

CM_REGISTER_CLASS(FAttributeValue, CmObject, 0);
CM_REGISTER_CLASS(FStringIDAttribute, FAttributeValue, 0);
CM_REGISTER_CLASS(FIntIDAttribute, FAttributeValue, 0);

namespace {

FAttributeBinaryForm* gBinaryForm = nullptr;

uint16_t ownershipFlags(int ownership) {
  return ownership == kAttrOwned ? FAttributeValue::kOwned
                                 : (ownership == kAttrShared ? FAttributeValue::kShared : 0);
}

}  // namespace

CmObject* objectOfInterface(FUnknown* unknown) {
  if (!unknown) return nullptr;
  void* object = nullptr;
  if (unknown->queryInterface(FUID(), &object) != kResultOk) return nullptr;
  // The cast from void* adjusts nothing, so the implementation must answer the null id with
  // exactly a CmObject pointer.
  return static_cast<CmObject*>(object);
}

FAttributeBinaryForm* FAttributeBinaryForm::instance() { return gBinaryForm; }
void FAttributeBinaryForm::install(FAttributeBinaryForm* form) { gBinaryForm = form; }

// ---- FAttributeValue

FAttributeValue::FAttributeValue(int persistence) {
  value_.integer = 0;
  // Bit 0 becomes 0x040 and bit 1 becomes 0x080, so persistence 3 gives 0x0C0. No kind bit is set:
  // a new cell has kind 0 until a setter runs.
  flags_ = uint16_t(((persistence & 1) ? kNotArchived : 0) | ((persistence & 2) ? kNotCopied : 0));
}

// Copies by kind and ownership, since copying the union alone would leave two cells releasing one
// reference or one string. The kNotArchived and kNotCopied bits come over at the end for every
// kind.
FAttributeValue::FAttributeValue(const FAttributeValue& other) : CmObject() {
  value_.integer = 0;
  flags_ = 0;
  uint16_t kind = other.getKind();
  uint16_t mode = other.flags_ & (kShared | kOwned);
  switch (kind) {
    case kObject:
      if (mode & kOwned) {
        value_.object = other.value_.object ? other.value_.object->clone() : nullptr;
        flags_ = kObject | kOwned;
      } else {
        value_.object = other.value_.object;
        flags_ = uint16_t(kObject | mode);
        // A shared object is the same instance with one more reference, matched by the release in
        // clear(); a bare pointer gets none.
        if (value_.object && (mode & kShared)) value_.object->addRef();
      }
      break;
    case kInterface:
      value_.unknown = other.value_.unknown;
      flags_ = uint16_t(kInterface | kNotArchived | mode);
      if (value_.unknown && (mode & kShared)) value_.unknown->addRefThunk();
      break;
    case kString:
      if (mode & kShared) {
        value_.text = other.value_.text;
        flags_ = kString | kShared;
      } else {
        value_.string = other.value_.string ? new (std::nothrow) CmString(*other.value_.string)
                                            : nullptr;
        flags_ = kString;
      }
      break;
    default:
      value_ = other.value_;
      flags_ = kind;
      break;
  }
  flags_ |= other.flags_ & kKeptMask;
}

FAttributeValue::~FAttributeValue() { clear(); }

// Gives back what the flags say the cell holds, then zeroes it. The kind stays, and a second call
// finds nothing to release; the setters write the new flags afterwards.
void FAttributeValue::clear() {
  switch (getKind()) {
    case kObject:
      if (value_.object && (flags_ & (kShared | kOwned))) value_.object->release();
      break;
    case kInterface:
      if (value_.unknown && (flags_ & kShared)) value_.unknown->releaseThunk();
      break;
    case kString:
      // Without kShared the pointer is a CmString this cell made; with it the text is borrowed and
      // must not be released.
      if (!(flags_ & kShared) && value_.string) value_.string->release();
      break;
    default:
      break;
  }
  value_.integer = 0;
}

void FAttributeValue::setInt64(int64_t value) {
  clear();
  value_.integer = value;
  // The old kind and ownership bits drop out while the creation bits stay: 0x048, a string not to
  // be archived, becomes 0x041.
  flags_ = uint16_t((flags_ & kKeptMask) | kInt);
}

void FAttributeValue::setDouble(double value) {
  clear();
  value_.real = value;
  flags_ = uint16_t((flags_ & kKeptMask) | kFloat);
}

void FAttributeValue::setObject(CmObject* object, uint16_t ownership) {
  if (isObject() && value_.object == object && object) {
    // The same object again: a handed-over reference is kept once.
    if (ownership & kOwned) {
      // A cell that already holds a reference needs no second one, so the handed-over one is
      // released; a bare cell keeps it and becomes owned.
      if (flags_ & (kOwned | kShared))
        object->release();
      else
        flags_ |= kOwned;
    }
    return;
  }
  // Take the new reference before the old one goes: the object may hold the old value alive.
  if (object && (ownership & kShared)) object->addRef();
  clear();
  value_.object = object;
  flags_ = uint16_t((flags_ & kKeptMask) | (ownership & (kShared | kOwned)) | kObject);
}

void FAttributeValue::setInterface(FUnknown* object, uint16_t ownership) {
  if (isInterface() && value_.unknown == object && object) return;
  if (object && (ownership & kShared)) object->addRefThunk();
  clear();
  value_.unknown = object;
  // kNotArchived is forced on whatever the creation bits were: a bare interface in a cell with
  // 0x080 gives 0x1C0.
  flags_ = uint16_t((flags_ & kNotCopied) | (ownership & (kShared | kOwned)) | kInterface |
                    kNotArchived);
}

void FAttributeValue::setString(const char* text, bool borrow) {
  if (borrow) {
    clear();
    value_.text = text;
    flags_ = uint16_t((flags_ & kKeptMask) | kString | kShared);
    return;
  }
  if (isString() && !(flags_ & kShared) && value_.string) {
    // The flags need no update: the kind is already string and kShared is clear.
    value_.string->getText().assign(text);  // reuse the owned string
    return;
  }
  // The copy is made before clear(), as text may point into the value being replaced, such as a
  // CmString object held by this cell. When memory runs out, the cell becomes a string with a null
  // pointer and getString() gives null.
  CmString* copy = new (std::nothrow) CmString(text);
  clear();
  value_.string = copy;
  flags_ = uint16_t((flags_ & kKeptMask) | kString);
}

void FAttributeValue::setPointer(void* pointer) {
  clear();
  value_.pointer = pointer;
  flags_ = uint16_t((flags_ & kKeptMask) | kPointer);
}

// Zeroing the cell without a release passes any reference it held to the caller. The ownership
// bits stay, but a later clear() skips them because the pointer is null.
CmObject* FAttributeValue::detachObject() {
  if (!isObject()) return nullptr;
  CmObject* object = value_.object;
  value_.integer = 0;
  return object;
}

const char* FAttributeValue::getString() const {
  if (isString()) {
    // The kShared bit decides which union member is live; reading the other would take a CmString
    // for plain characters or the reverse.
    if (flags_ & kShared) return value_.text;
    return value_.string ? value_.string->text() : nullptr;
  }
  if (isObject() && value_.object && value_.object->isKindOf("CmString"))
    return static_cast<CmString*>(value_.object)->text();
  return nullptr;
}

int64_t FAttributeValue::getInt64() const {
  if (isInt()) return value_.integer;
  const char* text = getString();
  // strtoll stops at the first character that does not fit and saturates on overflow: "12.9" gives
  // 12, "abc" gives 0.
  return text ? std::strtoll(text, nullptr, 10) : 0;
}

double FAttributeValue::getDouble() const {
  if (isFloat()) return value_.real;
  const char* text = getString();
  double value = 0.0;
  if (!text || std::sscanf(text, "%lf", &value) != 1) return 0.0;
  return value;
}

CmObject* FAttributeValue::getObject() const {
  if (isObject()) return value_.object;
  if (isInterface()) return objectOfInterface(value_.unknown);
  return nullptr;
}

bool FAttributeValue::readBinary(FObjectArchive& archive) {
  FAttributeBinaryForm* form = FAttributeBinaryForm::instance();
  return form && form->readValue(archive, *this);
}

bool FAttributeValue::writeBinary(FObjectArchive& archive) {
  FAttributeBinaryForm* form = FAttributeBinaryForm::instance();
  return form && form->writeValue(archive, *this);
}

// ---- keyed values

bool FStringIDAttribute::isEqual(const CmObject* other) const {
  if (other == this) return true;
  if (!other || !other->isKindOf("FStringIDAttribute")) return false;
  return name_.compare(static_cast<const FStringIDAttribute*>(other)->name_, kCaseExact) == 0;
}

int FStringIDAttribute::compare(const CmObject* other) const {
  if (!other || !other->isKindOf("FStringIDAttribute")) return CmObject::compare(other);
  return name_.compare(static_cast<const FStringIDAttribute*>(other)->name_, kCaseExact);
}

bool FStringIDAttribute::readBinary(FObjectArchive& archive) {
  FBinaryIO* stream = archive.getStream();
  // The name comes first in the stream, and the chain stops at the first failure, so the value is
  // not read after a failed name. writeBinary() uses the same order, and the two must change
  // together.
  return stream && name_.readFromStream(*stream) && FAttributeValue::readBinary(archive);
}

bool FStringIDAttribute::writeBinary(FObjectArchive& archive) {
  FBinaryIO* stream = archive.getStream();
  return stream && name_.writeToStream(*stream) && FAttributeValue::writeBinary(archive);
}

bool FIntIDAttribute::isEqual(const CmObject* other) const {
  if (other == this) return true;
  return other && other->isKindOf("FIntIDAttribute") &&
         static_cast<const FIntIDAttribute*>(other)->id_ == id_;
}

int FIntIDAttribute::compare(const CmObject* other) const {
  if (!other || !other->isKindOf("FIntIDAttribute")) return CmObject::compare(other);
  uint32_t b = static_cast<const FIntIDAttribute*>(other)->id_;
  // Compared rather than subtracted: 0xFFFFFFFF against 1 must give 1, whereas the difference read
  // as an int would be -2.
  return id_ == b ? 0 : (id_ < b ? -1 : 1);
}

bool FIntIDAttribute::readBinary(FObjectArchive& archive) {
  FBinaryIO* stream = archive.getStream();
  return stream && stream->readUInt32(id_) && FAttributeValue::readBinary(archive);
}

bool FIntIDAttribute::writeBinary(FObjectArchive& archive) {
  FBinaryIO* stream = archive.getStream();
  return stream && stream->writeUInt32(id_) && FAttributeValue::writeBinary(archive);
}

// ---- FAttributeTable

FAttributeTable::~FAttributeTable() { shareList(nullptr); }

CmArray* FAttributeTable::getList() {
  if (!list_) {
    list_ = new (std::nothrow) CmArray(0, 10);
    // The owning array takes over the reference that append() and copyFrom() hand it, which is why
    // both release an entry when add() fails.
    if (list_) list_->setOwnership(CmContainer::kOwning);
  }
  return list_;
}

// Both tables then work on one array, so an entry added or removed through one shows in the other.
// The new array gets its reference before the old one is released.
void FAttributeTable::shareList(CmArray* list) {
  if (list == list_) return;
  if (list) list->addRef();
  if (list_) list_->release();
  list_ = list;
}

FStringIDAttribute* FAttributeTable::at(int32_t index) const {
  // The cast is unchecked, so a list passed to shareList() must hold FStringIDAttribute entries.
  return list_ ? static_cast<FStringIDAttribute*>(list_->at(index)) : nullptr;
}

int32_t FAttributeTable::indexOf(const char* name) const {
  if (!list_ || !name) return -1;
  int32_t n = list_->getCount();
  // A linear search that returns the first match; a later entry of the same name stays hidden
  // behind it.
  for (int32_t i = 0; i < n; ++i)
    if (at(i)->getName().compare(name, kCaseExact) == 0) return i;
  return -1;
}

FStringIDAttribute* FAttributeTable::find(const char* name) const {
  int32_t i = indexOf(name);
  return i >= 0 ? at(i) : nullptr;
}

FStringIDAttribute* FAttributeTable::create(const char* name, int persistence) {
  if (!name) return nullptr;
  // An existing entry is returned with the flags it has; persistence matters for a new one.
  if (FStringIDAttribute* entry = find(name)) return entry;
  return append(name, persistence);
}

FStringIDAttribute* FAttributeTable::append(const char* name, int persistence) {
  if (!name) return nullptr;
  CmArray* list = getList();
  if (!list) return nullptr;
  auto* entry = new (std::nothrow) FStringIDAttribute(name, persistence);
  if (!entry) return nullptr;
  if (!list->add(entry)) {
    entry->release();
    return nullptr;
  }
  return entry;
}

FAttributeTableFiller::FAttributeTableFiller(FAttributeTable& table) : table_(table) {
  const int32_t n = table.getCount();
  index_.reserve(size_t(n));
  for (int32_t i = 0; i < n; ++i)
    if (FStringIDAttribute* entry = table.at(i)) {
      const char* name = entry->getName().text();
      // The key is a std::string copy of the name, but the value is a bare pointer that dangles
      // once the entry is removed from the table.
      index_.emplace(name ? name : "", entry);  // the first of a name stays
    }
}

FStringIDAttribute* FAttributeTableFiller::find(const char* name) const {
  if (!name) return nullptr;
  auto found = index_.find(name);
  return found == index_.end() ? nullptr : found->second;
}

FStringIDAttribute* FAttributeTableFiller::create(const char* name, int persistence) {
  if (!name) return nullptr;
  auto found = index_.find(name);
  if (found != index_.end()) return found->second;
  FStringIDAttribute* entry = table_.append(name, persistence);
  // The index must learn of the new entry at once, or a second create() of the name would append a
  // duplicate.
  if (entry) index_.emplace(name, entry);
  return entry;
}

bool FAttributeTable::setInt(const char* name, int64_t value, int persistence) {
  if (FStringIDAttribute* entry = create(name, persistence)) entry->setInt64(value);
  return true;
}

bool FAttributeTable::setFloat(const char* name, double value, int persistence) {
  if (FStringIDAttribute* entry = create(name, persistence)) entry->setDouble(value);
  return true;
}

bool FAttributeTable::setString(const char* name, const char* text, bool borrow,
                                int persistence) {
  if (FStringIDAttribute* entry = create(name, persistence)) entry->setString(text, borrow);
  return true;
}

bool FAttributeTable::setObject(const char* name, CmObject* object, int ownership,
                                int persistence) {
  if (!object) {
    remove(name);
    return true;
  }
  FStringIDAttribute* entry = create(name, persistence);
  if (entry)
    entry->setObject(object, ownershipFlags(ownership));
  else if (ownership == kAttrOwned)
    object->release();  // the handed-over reference has nowhere to go
  return true;
}

bool FAttributeTable::setInterface(const char* name, FUnknown* object, int ownership,
                                   int persistence) {
  if (!object) {
    remove(name);
    return true;
  }
  if (FStringIDAttribute* entry = create(name, persistence))
    entry->setInterface(object, ownershipFlags(ownership));
  return true;
}

CmObject* FAttributeTable::getObject(const char* name, const char* className) const {
  FStringIDAttribute* entry = find(name);
  CmObject* object = entry ? entry->getObject() : nullptr;
  if (object && className && !object->isKindOf(className)) return nullptr;
  return object;
}

bool FAttributeTable::remove(const char* name) {
  int32_t i = indexOf(name);
  // An index of 0 or more proves that list_ exists, since indexOf() gives -1 without a list.
  return i >= 0 && list_->removeAt(i);
}

// Cloning goes through the copy constructor, so owned objects are duplicated, shared ones gain a
// reference and borrowed text stays borrowed. Names are not looked up: an "a" copied into a table
// that has an "a" goes behind it, and find() still returns the earlier one.
void FAttributeTable::copyFrom(const FAttributeTable& other) {
  if (&other == this || !other.list_) return;
  CmArray* list = getList();
  if (!list) return;
  int32_t n = other.getCount();
  for (int32_t i = 0; i < n; ++i) {
    FStringIDAttribute* entry = other.at(i);
    if (entry->getFlags() & FAttributeValue::kNotCopied) continue;
    CmObject* copy = entry->clone();
    if (copy && !list->add(copy)) copy->release();
  }
}

// ---- FAttributeIDTable

FAttributeIDTable::~FAttributeIDTable() {
  if (list_) list_->release();
}

CmOrderedArray* FAttributeIDTable::getList() {
  if (!list_) {
    list_ = new (std::nothrow) CmOrderedArray(0, 10);
    if (list_) list_->setOwnership(CmContainer::kOwning);
  }
  return list_;
}

FIntIDAttribute* FAttributeIDTable::at(int32_t index) const {
  return list_ ? static_cast<FIntIDAttribute*>(list_->at(index)) : nullptr;
}

int32_t FAttributeIDTable::indexOf(uint32_t id) const {
  if (!list_) return -1;
  // A temporary entry with just the id serves as the search key; FIntIDAttribute compares ids and
  // ignores the value.
  FIntIDAttribute key(id);
  return list_->indexOf(&key);
}

FIntIDAttribute* FAttributeIDTable::find(uint32_t id) const {
  int32_t i = indexOf(id);
  return i >= 0 ? at(i) : nullptr;
}

FIntIDAttribute* FAttributeIDTable::create(uint32_t id, int persistence) {
  if (FIntIDAttribute* entry = find(id)) return entry;
  CmOrderedArray* list = getList();
  if (!list) return nullptr;
  auto* entry = new (std::nothrow) FIntIDAttribute(id, persistence);
  if (!entry) return nullptr;
  // The entry is placed by its id, so indexes taken before this call may refer to other entries
  // afterwards.
  if (!list->add(entry)) {
    entry->release();
    return nullptr;
  }
  return entry;
}

bool FAttributeIDTable::setInt(uint32_t id, int64_t value, int persistence) {
  if (FIntIDAttribute* entry = create(id, persistence)) entry->setInt64(value);
  return true;
}

bool FAttributeIDTable::setFloat(uint32_t id, double value, int persistence) {
  if (FIntIDAttribute* entry = create(id, persistence)) entry->setDouble(value);
  return true;
}

bool FAttributeIDTable::setString(uint32_t id, const char* text, bool borrow, int persistence) {
  if (FIntIDAttribute* entry = create(id, persistence)) entry->setString(text, borrow);
  return true;
}

bool FAttributeIDTable::setObject(uint32_t id, CmObject* object, int ownership,
                                  int persistence) {
  if (!object) {
    remove(id);
    return true;
  }
  // With an entry, an owned reference moves into the cell; without one it is released here, so the
  // caller is rid of it either way.
  FIntIDAttribute* entry = create(id, persistence);
  if (entry)
    entry->setObject(object, ownershipFlags(ownership));
  else if (ownership == kAttrOwned)
    object->release();
  return true;
}

CmObject* FAttributeIDTable::getObject(uint32_t id, const char* className) const {
  FIntIDAttribute* entry = find(id);
  CmObject* object = entry ? entry->getObject() : nullptr;
  if (object && className && !object->isKindOf(className)) return nullptr;
  return object;
}

bool FAttributeIDTable::remove(uint32_t id) {
  int32_t i = indexOf(id);
  return i >= 0 && list_->removeAt(i);
}
