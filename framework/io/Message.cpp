/*
 * Keeps a message as a name plus an attribute table that is built only when something is first
 * stored. Setters go through table(), which creates it; getters, tests and removal look at the
 * bare pointer, so asking an empty message allocates nothing. The binary form is the name, a count
 * and that many attribute records, and reading and writing must agree on which attributes belong
 * to it.
 */
#include "framework/io/Message.h"

#include <new>

#include "framework/base/MetaClass.h"
#include "framework/base/OwnInterface.h"
#include "framework/base/Persistence.h"
#include "framework/base/String.h"
#include "framework/io/AttributeValue.h"

const FUID FMessageInterface::kIid(0x9B3554AA, 0x04E94449, 0x9034D05B, 0x61F454F0);
const FUID FMessageSinkInterface::kIid(0x47082185, 0x6D5D4217, 0x928DE11D, 0xB0418A03);

CM_REGISTER_CLASS(FMessage, CmObject, 0);

FMessage::FMessage(const FMessage& other) : CmObject(), FMessageInterface(), name_(other.name_) {
  // A source without a table leaves this copy without one too, since table() would allocate it.
  if (other.attributes_) table().copyFrom(*other.attributes_);
}

FMessage::~FMessage() { delete attributes_; }

FAttributeTable& FMessage::table() {
  if (!attributes_) attributes_ = new FAttributeTable;
  return *attributes_;
}

FResult FW_COMCALL FMessage::queryInterface(const FUID& id, void** object) {
  return answerOwnInterface<FMessageInterface>(*this, this, id, object);
}

namespace {
// The value of an attribute (0 when absent); 0 when it exists, 1 when not.
template <class T>
FResult readNumber(FAttributeTable* attributes, const char* name, T& value,
                   T (FAttributeValue::*read)() const) {
  // The member pointer selects the conversion, so integers and doubles share one lookup. The value
  // is written even when the attribute is absent, which lets the plain getters below ignore the
  // result code.
  FStringIDAttribute* entry = attributes ? attributes->find(name) : nullptr;
  value = entry ? (entry->*read)() : T(0);
  return entry ? kResultOk : kResultFalse;
}
}  // namespace

// Null counts as the empty text, so it matches a message without a name.
bool FW_COMCALL FMessage::isName(const char* text) { return name_.compare(text ? text : "") == 0; }

FResult FW_COMCALL FMessage::setName(const char* text) {
  name_.assign(text);
  return kResultOk;
}

FResult FW_COMCALL FMessage::setInt64(const char* name, int64_t value) {
  return table().setInt(name, value) ? kResultOk : kResultFalse;
}

FResult FW_COMCALL FMessage::getInt64(const char* name, int64_t& value) {
  return readNumber(attributes_, name, value, &FAttributeValue::getInt64);
}

FResult FW_COMCALL FMessage::setDouble(const char* name, double value) {
  return table().setFloat(name, value) ? kResultOk : kResultFalse;
}

FResult FW_COMCALL FMessage::getDouble(const char* name, double& value) {
  return readNumber(attributes_, name, value, &FAttributeValue::getDouble);
}

FResult FW_COMCALL FMessage::setText(const char* name, const char* text) {
  return table().setString(name, text, false) ? kResultOk : kResultFalse;
}

const char* FW_COMCALL FMessage::getText(const char* name) {
  FStringIDAttribute* entry = attributes_ ? attributes_->find(name) : nullptr;
  return entry ? entry->getString() : nullptr;
}

int64_t FMessage::getInt64(const char* name) {
  int64_t value = 0;
  getInt64(name, value);
  return value;
}

double FMessage::getDouble(const char* name) {
  double value = 0;
  getDouble(name, value);
  return value;
}

bool FMessage::setObject(const char* name, CmObject* object, bool takeOver) {
  // Removal does not call table(), so clearing an object on an empty message returns false and
  // allocates nothing.
  if (!object) return removeAttribute(name);
  return table().setObject(name, object, takeOver ? kAttrOwned : kAttrBare);
}

CmObject* FMessage::getObject(const char* name) {
  FStringIDAttribute* entry = attributes_ ? attributes_->find(name) : nullptr;
  if (!entry) return nullptr;
  CmObject* object = entry->getObject();
  return object && object->isKindOf("CmObject") ? object : nullptr;
}

bool FMessage::setStringPointer(const char* name, CmString* string) {
  FStringIDAttribute* entry = table().create(name);
  if (!entry) return false;
  entry->setPointer(string);
  return true;
}

CmString* FMessage::getStringPointer(const char* name) {
  FStringIDAttribute* entry = attributes_ ? attributes_->find(name) : nullptr;
  // The cast is unchecked: isPointer says that a pointer is stored, not what it points to, so the
  // name must have been set by setStringPointer.
  return entry && entry->isPointer() ? static_cast<CmString*>(entry->getPointer()) : nullptr;
}

bool FMessage::hasAttribute(const char* name) { return attributes_ && attributes_->contains(name); }

bool FMessage::removeAttribute(const char* name) { return attributes_ && attributes_->remove(name); }

namespace {
// Borrowed pointers mean nothing outside this process, so they stay out of the stream. The
// counting pass and the writing pass both use this test; if they differed, the reader would expect
// the wrong number of records.
bool isStreamed(const FStringIDAttribute* entry) {
  return entry && !(entry->getFlags() & (FAttributeValue::kNotArchived | FAttributeValue::kPointer));
}
}  // namespace

bool FMessage::writeBinary(FObjectArchive& archive) {
  FBinaryIO* stream = archive.getStream();
  if (!stream || !name_.writeBinary(archive)) return false;
  // The count precedes the records, so it takes a pass of its own. With three attributes, one of
  // them a string pointer, 2 is written and two records follow.
  int32_t count = 0;
  for (int32_t i = 0; i < (attributes_ ? attributes_->getCount() : 0); ++i)
    count += isStreamed(attributes_->at(i));
  if (!stream->writeInt32(count)) return false;
  // A message without a table has count 0, and testing that first keeps the loop from touching the
  // null pointer.
  for (int32_t i = 0; count > 0 && i < attributes_->getCount(); ++i) {
    FStringIDAttribute* entry = attributes_->at(i);
    if (isStreamed(entry) && !entry->writeBinary(archive)) return false;
  }
  return true;
}

bool FMessage::readBinary(FObjectArchive& archive) {
  FBinaryIO* stream = archive.getStream();
  if (!stream || !name_.readBinary(archive)) return false;
  int32_t count = 0;
  if (!stream->readInt32(count)) return false;
  if (count <= 0) return true;
  FAttributeTable& attributes = table();
  attributes.shareList(nullptr);
  for (int32_t i = 0; i < count; ++i) {
    auto* entry = new (std::nothrow) FStringIDAttribute;
    if (!entry) return false;
    // Once added, the entry's reference belongs to the list; it is released here only when there
    // is no list or the add fails.
    if (entry->readBinary(archive)) {
      CmArray* list = attributes.getList();
      if (!list || !list->add(entry)) entry->release();
      continue;
    }
    entry->release();
    // An unreadable value or object costs only its own attribute: the status is cleared and the
    // loop goes on. If the second of three records fails with kNoObject, the message ends with the
    // other two and the read succeeds. A different status ends the read.
    int32_t status = archive.getStatus();
    if (status != FObjectArchive::kReadFailed && status != FObjectArchive::kNoObject) return false;
    archive.setStatus(0);
  }
  return true;
}
