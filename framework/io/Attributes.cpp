/*
 * Stores the named values that make up an object's state and reads them back, converting between
 * number kinds and text. Lookups go to the set's FAttributeTable by exact name, and getters that
 * fill an argument leave it alone when they fail. Child objects become nested sets under a name,
 * and sets exchange state by sharing one entry array instead of copying it. The
 * additional-attribute methods copy entries between a separate table and one nested set, and the
 * path search walks nested sets by names joined with '|'.
 */
#include "framework/io/Attributes.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "framework/base/Buffer.h"
#include "framework/base/MetaClass.h"
#include "framework/base/String.h"
#include "framework/io/MemoryStream.h"

CM_REGISTER_CLASS(FAttributes, CmObject, 0);
// Archives store attribute sets under this name.
CM_REGISTER_ALIAS(FAttributes, "Attributes");

namespace {

// A double truncated toward zero, saturated at the int64 range (NaN gives 0).
int64_t truncateToInt64(double value) {
  if (std::isnan(value)) return 0;
  // As a double this literal rounds to 2^63, so >= catches the first value that does not fit;
  // casting it would be undefined. -2.7 gives -2 and 1e20 gives INT64_MAX.
  if (value >= 9223372036854775807.0) return INT64_MAX;
  if (value <= -9223372036854775808.0) return INT64_MIN;
  return int64_t(value);
}

bool scanDouble(const char* text, double& value) {
  double v = 0.0;
  if (!text || std::sscanf(text, "%lf", &v) != 1) return false;
  value = v;
  return true;
}

const char* memberName(const char* member) {
  return member ? member : FAttributes::kAdditionalAttributes;
}

// The set an entry's object gives to the path search: a member set, or a placeholder's state.
FAttributes* searchableSet(CmObject* object) {
  if (!object) return nullptr;
  if (object->isKindOf("FAttributes")) return static_cast<FAttributes*>(object);
  if (object->isKindOf("FXmlObject")) return static_cast<FXmlObject*>(object)->getStoredState();
  return nullptr;
}

}  // namespace

// Entries are cloned one by one through copyFrom(), so the clone has its own array, lacks the
// kNotCopied entries and does not see entries added here later.
CmObject* FAttributes::clone() const {
  auto* copy = new (std::nothrow) FAttributes;
  if (copy) copy->table_.copyFrom(table_);
  return copy;
}

bool FAttributes::clear() {
  // The array is emptied, not dropped, so sets sharing it through storeState() or restoreState()
  // become empty too.
  if (CmArray* list = table_.peekList()) list->removeAll();
  return true;
}

// ---- numbers

bool FAttributes::getInt64(const char* name, int64_t& value) {
  FStringIDAttribute* entry = table_.find(name);
  if (!entry) return false;
  // FAttributeValue::getInt64() reads a double as 0, so the float case fetches the double and
  // truncates it here.
  switch (entry->getKind()) {
    case FAttributeValue::kInt:
      value = entry->getInt64();
      return true;
    case FAttributeValue::kFloat:
      value = truncateToInt64(entry->getDouble());
      return true;
    case FAttributeValue::kString: {
      const char* text = entry->getString();
      if (!text) return false;
      // Text without leading digits still counts as found: "abc" gives 0 and true, whereas
      // getDouble() fails on it.
      value = std::strtoll(text, nullptr, 10);
      return true;
    }
    default:
      return false;
  }
}

int64_t FAttributes::getInt64(const char* name) {
  int64_t value = 0;
  getInt64(name, value);
  return value;
}

namespace {

template <class T>
bool narrowed(FAttributes& set, const char* name, T& value) {
  int64_t v = 0;
  if (!set.getInt64(name, v)) return false;
  // The cast keeps the low bits without a range check: a stored 300 read as uint8_t gives 44.
  value = T(v);
  return true;
}

}  // namespace

bool FAttributes::get(const char* name, int8_t& value) { return narrowed(*this, name, value); }
bool FAttributes::get(const char* name, int16_t& value) { return narrowed(*this, name, value); }
bool FAttributes::get(const char* name, int32_t& value) { return narrowed(*this, name, value); }
bool FAttributes::get(const char* name, long& value) { return narrowed(*this, name, value); }
bool FAttributes::get(const char* name, unsigned long& value) { return narrowed(*this, name, value); }
bool FAttributes::get(const char* name, uint8_t& value) { return narrowed(*this, name, value); }
bool FAttributes::get(const char* name, uint16_t& value) { return narrowed(*this, name, value); }
bool FAttributes::get(const char* name, uint32_t& value) { return narrowed(*this, name, value); }

bool FAttributes::getBool(const char* name, bool& value) {
  int64_t v = 0;
  if (!getInt64(name, v)) return false;
  // Works on the truncated integer, so 0.5, -1 and the text "true" read as false.
  value = v > 0;
  return true;
}

bool FAttributes::getDouble(const char* name, double& value) {
  FStringIDAttribute* entry = table_.find(name);
  if (!entry) return false;
  switch (entry->getKind()) {
    case FAttributeValue::kFloat:
      value = entry->getDouble();
      return true;
    case FAttributeValue::kInt:
      value = double(entry->getInt64());
      return true;
    case FAttributeValue::kString:
      return scanDouble(entry->getString(), value);
    default:
      return false;
  }
}

double FAttributes::getDouble(const char* name) {
  double value = 0.0;
  getDouble(name, value);
  return value;
}

bool FAttributes::getFloat(const char* name, float& value) {
  double v = 0.0;
  if (!getDouble(name, v)) return false;
  value = float(v);
  return true;
}

// ---- strings

bool FAttributes::getString(const char* name, CmTextBase& out) {
  const char* text = getStringPointer(name);
  if (!text) return false;
  out.assign(text);
  return true;
}

const char* FAttributes::getStringPointer(const char* name) const {
  FStringIDAttribute* entry = table_.find(name);
  return entry ? entry->getString() : nullptr;
}

bool FAttributes::setString(const char* name, const char* text, bool copy) {
  // The table's borrow argument is the inverse of copy: without a copy, the caller's characters
  // must outlive the entry. Null text is stored as an empty string, so the name exists afterwards.
  return table_.setString(name, text ? text : "", !copy);
}

bool FAttributes::setString(const char* name, const CmTextBase& text, bool copy) {
  return table_.setString(name, text.text(), !copy);
}

// ---- objects

bool FAttributes::setObject(const char* name, CmObject* object, bool owned) {
  // An object that is not owned is stored as a bare pointer without a reference, so the caller
  // must keep it alive while the entry may be read.
  return table_.setObject(name, object, owned ? kAttrOwned : kAttrBare);
}

bool FAttributes::setObjectIfAny(const char* name, CmObject* object, bool owned) {
  // Null leaves an existing entry as it is, whereas setObject() would remove it.
  return object ? setObject(name, object, owned) : true;
}

CmObject* FAttributes::getObject(const char* name, const char* className) {
  FStringIDAttribute* entry = table_.find(name);
  CmObject* object = entry ? entry->getObject() : nullptr;
  if (object && object->isKindOf("FXmlObject"))
    object = static_cast<FXmlObject*>(object)->getObjectOfKind(className);
  if (!object || (className && !object->isKindOf(className))) return nullptr;
  // The caller gets its own reference and must release it, unlike with getMember(), which hands
  // out the stored pointer.
  object->addRef();
  return object;
}

FAttributes* FAttributes::getMember(const char* name) const {
  CmObject* object = table_.getObject(name, "FAttributes");
  return static_cast<FAttributes*>(object);
}

// The object writes its state into a fresh set that enters the table after success, so a failed
// storeState() leaves an earlier entry of that name untouched. If the object is itself an
// FAttributes, the new set shares its array.
bool FAttributes::storeObject(const char* name, CmObject* object) {
  if (!object) return false;
  auto* set = new (std::nothrow) FAttributes;
  if (!set) return false;
  if (!object->storeState(*set)) {
    set->release();
    return false;
  }
  return setObject(name, set, true);
}

bool FAttributes::restoreObject(const char* name, CmObject* object) {
  FAttributes* member = getMember(name);
  return member && object && object->restoreState(*member);
}

// ---- binary data

bool FAttributes::setBinary(const char* name, const void* data, int32_t size, bool copy) {
  if (size < 0 || (size > 0 && !data)) return false;
  CmObject* value = nullptr;
  if (copy) {
    auto* buffer = new (std::nothrow) CmBuffer(data, uint32_t(size));
    // A capacity other than size counts as a failed allocation; binaryOf() later reports the
    // capacity as the byte count, so the two must agree.
    if (buffer && buffer->getCapacity() != uint32_t(size)) {
      buffer->release();
      buffer = nullptr;
    }
    if (buffer) buffer->getBlock().setSize(uint32_t(size));
    value = buffer;
  } else {
    value = new (std::nothrow) FAttrBuffer(data, size);
  }
  if (!value) return false;
  return setObject(name, value, true);
}

namespace {

// The bytes and count of a binary object; false for other objects.
bool binaryOf(CmObject* object, const void*& data, int32_t& size) {
  if (!object) return false;
  if (object->isKindOf("FMemoryStream")) {
    auto* stream = static_cast<FMemoryStream*>(object);
    data = stream->getBuffer();
    size = int32_t(stream->getSize());
    return true;
  }
  if (object->isKindOf("CmBuffer")) {
    auto* buffer = static_cast<CmBuffer*>(object);
    data = buffer->data();
    size = int32_t(buffer->getCapacity());
    return true;
  }
  if (object->isKindOf("FAttrBuffer")) {
    auto* buffer = static_cast<FAttrBuffer*>(object);
    data = buffer->getData();
    size = buffer->getSize();
    return true;
  }
  return false;
}

}  // namespace

const void* FAttributes::getBinaryData(const char* name) const {
  const void* data = nullptr;
  int32_t size = 0;
  return binaryOf(table_.getObject(name), data, size) ? data : nullptr;
}

int32_t FAttributes::getBinarySize(const char* name) {
  const void* data = nullptr;
  int32_t size = 0;
  // A missing entry, an object that is not binary and an empty block all read as 0.
  return binaryOf(table_.getObject(name), data, size) && data && size > 0 ? size : 0;
}

bool FAttributes::copyBinary(const char* name, void* destination, int32_t length) {
  const void* data = nullptr;
  int32_t size = 0;
  // Asking for more than is stored fails without a partial copy; asking for less takes the
  // beginning, so length 4 of a 16-byte entry copies its first 4 bytes. Length 0 succeeds without
  // looking at the pointers, but the entry must still be binary.
  if (!binaryOf(table_.getObject(name), data, size) || length < 0 || size < length) return false;
  if (length == 0) return true;
  if (!data || !destination) return false;
  std::memcpy(destination, data, size_t(length));
  return true;
}

// ---- sharing and the binary form

bool FAttributes::storeState(FAttributeStore& target) {
  auto* set = dynamic_cast<FAttributes*>(&target);
  if (!set) return false;
  // getList() makes the array even for an empty set, so there is something to share, and entries
  // added later on either side show in both.
  if (set != this) set->table_.shareList(table_.getList());
  return true;
}

bool FAttributes::restoreState(FAttributeStore& source) {
  auto* set = dynamic_cast<FAttributes*>(&source);
  if (!set) return false;
  if (set != this) table_.shareList(set->table_.getList());
  return true;
}

bool FAttributes::readBinary(FObjectArchive& archive) {
  FAttributeBinaryForm* form = FAttributeBinaryForm::instance();
  return form && form->readSet(archive, *this);
}

bool FAttributes::writeBinary(FObjectArchive& archive) {
  FAttributeBinaryForm* form = FAttributeBinaryForm::instance();
  return form && form->writeSet(archive, *this);
}

// ---- additional attributes

namespace {

// Copies one persistent entry into the member set.
void copyAdditional(FAttributeTableFiller& member, const char* name, FAttributeValue& entry) {
  switch (entry.getKind()) {
    case FAttributeValue::kInt:
      if (FStringIDAttribute* to = member.create(name)) to->setInt64(entry.getInt64());
      break;
    case FAttributeValue::kFloat:
      if (FStringIDAttribute* to = member.create(name)) to->setDouble(entry.getDouble());
      break;
    case FAttributeValue::kString:
      // Borrowed from the source entry.
      if (FStringIDAttribute* to = member.create(name)) to->setString(entry.getString(), true);
      break;
    case FAttributeValue::kObject:
    case FAttributeValue::kInterface:
      // The object goes in bare, so like the borrowed text it must stay alive in the source while
      // the member set is in use.
      if (CmObject* object = entry.getObject())
        if (FStringIDAttribute* to = member.create(name)) to->setObject(object, 0);  // bare
      break;
    default:
      break;
  }
}

bool isPersistent(const FAttributeValue& entry) {
  return !(entry.getFlags() & (FAttributeValue::kNotArchived | FAttributeValue::kPointer)) &&
         entry.getKind() != 0;
}

// The member set, made and stored (owned) on first use.
FAttributes* additionalMember(FAttributes& set, FAttributes*& member, const char* name) {
  // The caller's pointer acts as a cache: the first persistent entry makes the set and later ones
  // reuse it. Storing it replaces an earlier object of that name, while a source without
  // persistent entries changes nothing.
  if (!member) {
    member = new (std::nothrow) FAttributes;
    if (member) set.setObject(name, member, true);
  }
  return member;
}

void restoreEntry(FAttributeValue& from, FAttributeValue* to) {
  if (!to) return;
  switch (from.getKind()) {
    case FAttributeValue::kInt:
      to->setInt64(from.getInt64());
      break;
    case FAttributeValue::kFloat:
      to->setDouble(from.getDouble());
      break;
    case FAttributeValue::kString:
      // Copied rather than borrowed, so the target does not depend on the member set's lifetime.
      to->setString(from.getString(), false);
      break;
    case FAttributeValue::kObject:
    case FAttributeValue::kInterface: {
      CmObject* object = from.getObject();
      if (object && object->isKindOf("FXmlObject"))
        object = static_cast<FXmlObject*>(object)->getObject();
      if (object) {
        // kOwned hands a reference over to the target, so one is added first and the member set's
        // entry is left as it was.
        object->addRef();
        to->setObject(object, FAttributeValue::kOwned);
      }
      break;
    }
    default:
      break;
  }
}

// Checked before create(), so that an entry with nothing to restore leaves no empty cell in the
// target.
bool restorable(const FAttributeValue& entry) {
  uint16_t kind = entry.getKind();
  return kind == FAttributeValue::kInt || kind == FAttributeValue::kFloat ||
         kind == FAttributeValue::kString ||
         ((kind == FAttributeValue::kObject || kind == FAttributeValue::kInterface) &&
          entry.getObject());
}

}  // namespace

bool FAttributes::storeAdditionalAttributes(const FAttributeTable& source, const char* member) {
  FAttributes* set = nullptr;
  std::unique_ptr<FAttributeTableFiller> filler;
  for (int32_t i = 0; i < source.getCount(); ++i) {
    FStringIDAttribute* entry = source.at(i);
    if (!isPersistent(*entry)) continue;
    if (!additionalMember(*this, set, memberName(member))) return true;
    // The filler indexes the member's table and so has to wait until the member exists. A repeated
    // source name finds its earlier entry there and overwrites it, so the last value wins.
    if (!filler) filler.reset(new FAttributeTableFiller(set->getTable()));
    copyAdditional(*filler, entry->getName().text(), *entry);
  }
  return true;
}

bool FAttributes::storeAdditionalIDAttributes(const FAttributeIDTable& source,
                                              const char* member) {
  FAttributes* set = nullptr;
  std::unique_ptr<FAttributeTableFiller> filler;
  for (int32_t i = 0; i < source.getCount(); ++i) {
    FIntIDAttribute* entry = source.at(i);
    if (!isPersistent(*entry)) continue;
    if (!additionalMember(*this, set, memberName(member))) return true;
    if (!filler) filler.reset(new FAttributeTableFiller(set->getTable()));
    uint32_t id = entry->getId();
    // The id becomes a name, lowest byte first: 0x64636261 gives "abcd", and 0x6261 gives "ab"
    // because a zero byte ends the text.
    char name[5] = {char(id), char(id >> 8), char(id >> 16), char(id >> 24), 0};
    copyAdditional(*filler, name, *entry);
  }
  return true;
}

bool FAttributes::restoreAdditionalAttributes(FAttributeTable& target, const char* member,
                                              bool onlyMissing) {
  FAttributes* set = getMember(memberName(member));
  if (!set) return false;
  FAttributeTableFiller filler(target);
  for (int32_t i = 0; i < set->getCount(); ++i) {
    FStringIDAttribute* entry = set->table_.at(i);
    const char* name = entry->getName().text();
    // find() also sees entries added earlier in this loop, so with onlyMissing the first of a
    // repeated name wins, and without it the last does.
    if (!restorable(*entry) || (onlyMissing && filler.find(name))) continue;
    restoreEntry(*entry, filler.create(name));
  }
  return true;
}

bool FAttributes::restoreAdditionalIDAttributes(FAttributeIDTable& target, const char* member,
                                                bool onlyMissing) {
  FAttributes* set = getMember(memberName(member));
  if (!set) return false;
  for (int32_t i = 0; i < set->getCount(); ++i) {
    FStringIDAttribute* entry = set->table_.at(i);
    const char* name = entry->getName().text();
    // The first four characters, the first one the least significant byte.
    uint32_t id = 0;
    // Stops at the terminator, so absent bytes are zero: "ab" gives 0x61 | 0x62 << 8 = 0x6261. The
    // uint8_t step keeps a character above 0x7F from being sign-extended over the higher bytes.
    for (int b = 0; b < 4 && name[b]; ++b) id |= uint32_t(uint8_t(name[b])) << (8 * b);
    if (!restorable(*entry) || (onlyMissing && target.contains(id))) continue;
    restoreEntry(*entry, target.create(id));
  }
  return true;
}

// ---- path search

bool FAttributes::searchPath(const CmText& path, bool forValue, FAttributes** member,
                             FVariantValue* value) {
  CmText current(path);
  CmText head(path), rest(path);
  // The first bar is split here and the recursion splits the rest: "a|b|c" gives head "a" and rest
  // "b|c". Without a bar both stay the whole path.
  int bar = path.findChar('|', kCaseExact);
  if (bar >= 0) {
    head = path.substring(0, bar);
    rest = path.substring(bar + 1);
  }
  for (int32_t i = 0; i < getCount(); ++i) {
    FStringIDAttribute* entry = table_.at(i);
    const CmText& name = entry->getName();
    CmObject* object = entry->getObject();
    if (!object) {
      // The forValue test also guards the value pointer, which is null in a member search, just as
      // the test further down guards member.
      if (forValue && name.compare(current, kCaseDefault) == 0) {
        switch (entry->getKind()) {
          case FAttributeValue::kInt:
            value->setInt(entry->getInt64());
            break;
          case FAttributeValue::kFloat:
            value->setFloat(entry->getDouble());
            break;
          case FAttributeValue::kString:
            value->setText(entry->getString(), false);
            break;
          default:
            break;
        }
        return true;
      }
      continue;
    }
    FAttributes* set = searchableSet(object);
    if (!forValue && set && name.compare(current, kCaseDefault) == 0) {
      *member = set;
      return true;
    }
    // After a head match the search goes on with the rest: for "a|b", the set "a" is asked for
    // "b".
    if (name.compare(head, kCaseDefault) == 0) current = rest;
    // Sets with other names are entered too, with the path as it stands, so a path may begin below
    // the top level. The search is depth first and ends at the first hit.
    if (set) {
      if (set->searchPath(current, forValue, member, value)) return true;
    } else if (object->isKindOf("FSubList")) {
      // The list's sets are not matched by name here; they are searched in list order with the
      // same path.
      auto* list = static_cast<FSubList*>(object);
      for (int32_t k = 0; k < list->getCount(); ++k)
        if (FAttributes* sub = list->at(k))
          if (sub->searchPath(current, forValue, member, value)) return true;
    }
  }
  return false;
}

FAttributes* FAttributes::findMemberByPath(const char* path) {
  if (!path) return nullptr;
  FAttributes* member = nullptr;
  return searchPath(CmText(path), false, &member, nullptr) ? member : nullptr;
}

bool FAttributes::getValueByPath(const char* path, FVariantValue& value) {
  if (!path) return false;
  return searchPath(CmText(path), true, nullptr, &value);
}
