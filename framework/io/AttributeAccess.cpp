/*
 * Makes attribute sets and plain attribute tables reachable through interface pointers. The
 * accessor inside an attribute set shares the set's identity and reference count, and moves values
 * between the set and variants, either by name or through queues read with a cursor. The table
 * accessor has its own atomic count and works on a table it either created or borrowed. Objects
 * that belong to the framework are stored directly, while foreign interfaces are wrapped first so
 * that they can be stored as framework objects. The registration at the end must run before these
 * classes can be created by id.
 */
#include <cstring>
#include <new>

#include "framework/base/Buffer.h"
#include "framework/base/DelegatingUnknown.h"
#include "framework/base/HostClassRegistry.h"
#include "framework/base/String.h"
#include "framework/io/AttributeTableAccess.h"
#include "framework/io/Attributes.h"

// The four ids here differ only in their first word, so a further one needs a first word not yet
// taken.
const FUID FAttributeInterface::kInterfaceId(0x4E0B7D21, 0x92C64A5F, 0xB3187E6A, 0x0C5D2F91);
const FUID FAttributeTableInterface::kClassId(0x4E0B7D22, 0x92C64A5F, 0xB3187E6A, 0x0C5D2F91);
const FUID FAttributeTableInterface::kSecondClassId(0x4E0B7D23, 0x92C64A5F, 0xB3187E6A,
                                                    0x0C5D2F91);
const FUID kAttributesClassId(0x4E0B7D24, 0x92C64A5F, 0xB3187E6A, 0x0C5D2F91);

namespace {

// The framework object behind an interface pointer (no reference added), or null.
CmObject* objectOf(FUnknown* unknown) {
  // The answer to a default-constructed id is read as a CmObject pointer, not as an interface.
  // FAttributeTableAccess::queryInterface shows the refusal: null and kNoInterface.
  void* object = nullptr;
  if (!unknown || unknown->queryInterface(FUID(), &object) != kResultOk) return nullptr;
  return static_cast<CmObject*>(object);
}

// A wrapper that takes over a new reference to a foreign interface (null: an empty wrapper).
CmDelegatingUnknown* wrapForeign(FUnknown* unknown) {
  if (!unknown) return new (std::nothrow) CmDelegatingUnknown();
  // Taken before the wrapper exists because the wrapper takes it over. If the allocation fails
  // nobody holds it, so it is given back below.
  unknown->addRefThunk();
  auto* wrapper = new (std::nothrow) CmDelegatingUnknown(unknown, nullptr);
  if (!wrapper) unknown->releaseThunk();
  return wrapper;
}

// The variant keeps its pointer but gives up its reference (the caller took one over).
void dropOwnership(FVariantValue& value) {
  FUnknown* unknown = value.getInterface();
  value.setInterface(unknown, false);
}

FResult status(bool ok) { return ok ? kResultOk : kResultFalse; }

}  // namespace

// ---- FAttributes' own accessor

FResult FW_COMCALL FAttributes::queryInterface(const FUID& id, void** object) {
  // accessor_ is a member of the set, so a reference to the accessor has to keep the set alive.
  // Other ids, and a null object, go on to the base class.
  if (object && id == FAttributeInterface::kInterfaceId) {
    addRef();
    *object = static_cast<FAttributeInterface*>(&accessor_);
    return kResultOk;
  }
  return FAttributeStore::queryInterface(id, object);
}

// Forwarded so that the set and its accessor answer alike, whichever of the two pointers is asked.
FResult FW_COMCALL FAttributesAccessor::queryInterface(const FUID& id, void** object) {
  return set_->queryInterface(id, object);
}

// The accessor has no count of its own: a reference to it is a reference to the set.
uint32_t FW_COMCALL FAttributesAccessor::addRefThunk() { return uint32_t(set_->addRef()); }
uint32_t FW_COMCALL FAttributesAccessor::releaseThunk() { return uint32_t(set_->release()); }

// The flags are tested in a fixed order, so a variant with several kind bits is stored as the
// first match: int, float, text, then interface.
FResult FW_COMCALL FAttributesAccessor::set(const char* name, FVariantValue* value) {
  if (!value) return kResultFalse;
  const uint16_t flags = value->getFlags();
  if (flags & FVariantValue::kInt) return status(set_->setInt(name, value->getInt()));
  if (flags & FVariantValue::kFloat) return status(set_->setFloat(name, value->getFloat()));
  if (flags & FVariantValue::kText) return status(set_->setString(name, value->getText(), true));
  // A null interface stops here, so the empty wrapper that wrapForeign makes for null is not
  // stored by this method.
  if (!(flags & FVariantValue::kInterface) || !value->getInterface()) return kResultFalse;
  FUnknown* unknown = value->getInterface();
  if (CmObject* object = objectOf(unknown)) {
    if (!(flags & FVariantValue::kOwned)) return status(set_->setObjectIfAny(name, object, false));
    object->addRef();  // the set takes over the variant's reference
    // On failure the added reference is taken back and the variant still owns its own. Ownership
    // is dropped only after the set has accepted the object.
    if (!set_->setObjectIfAny(name, object, true)) {
      object->release();
      return kResultFalse;
    }
    dropOwnership(*value);
    return kResultOk;
  }
  // The wrapper carries its own reference to the foreign interface, so the variant's ownership is
  // left as it was.
  CmDelegatingUnknown* wrapper = wrapForeign(unknown);
  if (!wrapper) return kResultFalse;
  return status(set_->setObject(name, wrapper, true));
}

// Appends to the list of that name, where set replaces a single value; unqueue reads the items
// back.
FResult FW_COMCALL FAttributesAccessor::queue(const char* name, FVariantValue* value) {
  if (!value) return kResultFalse;
  const uint16_t flags = value->getFlags();
  if (flags & FVariantValue::kInt) return status(set_->appendInt(name, value->getInt()));
  if (flags & FVariantValue::kFloat) return status(set_->appendFloat(name, value->getFloat()));
  if (flags & FVariantValue::kText)
    return status(set_->appendString(name, value->getText(), true));
  if (!(flags & FVariantValue::kInterface)) return kResultFalse;
  CmObject* object = objectOf(value->getInterface());
  if (!object) return kResultFalse;  // foreign interfaces cannot be queued
  const bool owned = (flags & FVariantValue::kOwned) != 0;
  // Tested before ownership because attribute sets go into a sub-list, which needs a reference of
  // its own even when the variant does not own one.
  if (object->isKindOf("FAttributes")) {
    object->addRef();  // the sub-list takes over a reference
    if (!set_->appendAttributes(name, static_cast<FAttributes*>(object))) {
      object->release();
      return kResultFalse;
    }
  } else if (owned) {
    object->addRef();
    if (!set_->appendObject(name, object, true)) {
      object->release();
      return kResultFalse;
    }
  } else {
    // Returns directly: the variant owned nothing, so there is no ownership to drop.
    return status(set_->appendObject(name, object, false));
  }
  if (owned) dropOwnership(*value);
  return kResultOk;
}

FResult FW_COMCALL FAttributesAccessor::setBinary(const char* name, const void* data,
                                                  int32_t size, bool copy) {
  set_->setBinary(name, data, size, copy);
  return kResultOk;
}

// The stored kind decides which variant field is filled. Text is passed without a copy and objects
// without ownership, so both are good only as long as the set keeps the entry.
FResult FW_COMCALL FAttributesAccessor::get(const char* name, FVariantValue* value) {
  FStringIDAttribute* entry = set_->getTable().find(name);
  if (!entry || !value) return kResultFalse;
  if (entry->isInt()) {
    value->setInt(entry->getInt64());
  } else if (entry->isFloat()) {
    value->setFloat(entry->getDouble());
  } else if (entry->isString()) {
    value->setText(entry->getString(), false);
  } else if (entry->isObject()) {
    CmObject* object = set_->getObject(name, nullptr);  // placeholders resolved
    if (!object) return kResultFalse;
    object->release();  // the set still holds it
    value->setInterface(object, false);
  } else {
    return kResultFalse;
  }
  return kResultOk;
}

// Takes the next item from the list of that name and moves its cursor on. The list's class selects
// the kind of value, and kResultFalse means a missing list or no further item. resetQueue starts
// over.
FResult FW_COMCALL FAttributesAccessor::unqueue(const char* name, FVariantValue* value) {
  if (!value) return kResultFalse;
  CmObject* list = set_->getTable().getObject(name);
  if (!list) return kResultFalse;
  if (list->isKindOf("FIntList")) {
    int64_t item = 0;
    if (!static_cast<FIntList*>(list)->next(item)) return kResultFalse;
    value->setInt(item);
    return kResultOk;
  }
  if (list->isKindOf("FFloatList")) {
    double item = 0;
    if (!static_cast<FFloatList*>(list)->next(item)) return kResultFalse;
    value->setFloat(item);
    return kResultOk;
  }
  if (list->isKindOf("FSubList")) {
    FAttributes* item = static_cast<FSubList*>(list)->next();
    if (!item) return kResultFalse;
    value->setInterface(item->getAccessor(), true);
    return kResultOk;
  }
  if (list->isKindOf("FStringList")) {
    const char* item = static_cast<FStringList*>(list)->next();
    if (!item) return kResultFalse;
    value->setText(item, false);
    return kResultOk;
  }
  // Reached by lists that are none of the four classes above. nextObject hands over a reference,
  // which is released only after the variant is filled because the text is read from the item.
  CmObject* item = set_->nextObject(name, "CmObject");
  if (!item) return kResultFalse;
  if (item->isKindOf("CmString"))
    value->setText(static_cast<CmString*>(item)->getText().text(), true);  // a copy
  else
    value->setInterface(item, true);
  item->release();
  return kResultOk;
}

// A missing name and an entry that is not a list both give 0. The class filter is what makes the
// cast to FAttrList valid.
int32_t FW_COMCALL FAttributesAccessor::getQueueItemCount(const char* name) {
  auto* list = static_cast<FAttrList*>(set_->getTable().getObject(name, "FAttrList"));
  return list ? list->getCount() : 0;
}

FResult FW_COMCALL FAttributesAccessor::resetQueue(const char* name) {
  auto* list = static_cast<FAttrList*>(set_->getTable().getObject(name, "FAttrList"));
  if (!list) return kResultFalse;
  list->resetCursor();
  return kResultOk;
}

FResult FW_COMCALL FAttributesAccessor::resetAllQueues() {
  set_->resetCursors();
  return kResultOk;
}

// A null buffer is refused before the set is asked; getBinarySize tells how much room is needed.
FResult FW_COMCALL FAttributesAccessor::getBinaryData(const char* name, void* buffer,
                                                      int32_t size) {
  return status(buffer && set_->copyBinary(name, buffer, size));
}

int32_t FW_COMCALL FAttributesAccessor::getBinarySize(const char* name) {
  return set_->getBinarySize(name);
}

// ---- the table accessor

FAttributeTableAccess::FAttributeTableAccess()
    : table_(new (std::nothrow) FAttributeTable), ownsTable_(true) {}

// The table is borrowed: it must outlive the accessor, and the destructor leaves it alone.
FAttributeTableAccess::FAttributeTableAccess(FAttributeTable* table)
    : table_(table), ownsTable_(false) {}

FAttributeTableAccess::~FAttributeTableAccess() {
  if (ownsTable_) delete table_;
}

FResult FW_COMCALL FAttributeTableAccess::queryInterface(const FUID& id, void** object) {
  if (!object) return kNoInterface;
  // Both class ids also serve as interface ids, and all three accepted ids give the same pointer.
  if (id == kClassId || id == kSecondClassId || id == kIUnknownId) {
    addRefThunk();
    *object = static_cast<FAttributeTableInterface*>(this);
    return kResultOk;
  }
  *object = nullptr;  // not a framework object
  return kNoInterface;
}

uint32_t FW_COMCALL FAttributeTableAccess::addRefThunk() {
  return uint32_t(__atomic_add_fetch(&refCount_, 1, __ATOMIC_ACQ_REL));
}

uint32_t FW_COMCALL FAttributeTableAccess::releaseThunk() {
  // The count is kept in a local because no member may be touched after delete. The
  // acquire-release order lets the thread that deletes see what other threads wrote before they
  // released.
  const int32_t count = __atomic_sub_fetch(&refCount_, 1, __ATOMIC_ACQ_REL);
  if (count == 0) delete this;
  return uint32_t(count);
}

bool FW_COMCALL FAttributeTableAccess::setInt(const char* name, int64_t value) {
  return table_->setInt(name, value);
}

// A missing name leaves the output untouched. The entry's kind is not checked here, so what a
// non-integer entry yields is up to getInt64.
bool FW_COMCALL FAttributeTableAccess::getInt(const char* name, int64_t* value) {
  FStringIDAttribute* entry = table_->find(name);
  if (!entry || !value) return false;
  *value = entry->getInt64();
  return true;
}

// Gives 0 both for a missing name and for a stored 0; getInt or contains tells them apart.
int64_t FW_COMCALL FAttributeTableAccess::getIntValue(const char* name) {
  FStringIDAttribute* entry = table_->find(name);
  return entry ? entry->getInt64() : 0;
}

bool FW_COMCALL FAttributeTableAccess::setFloat(const char* name, double value) {
  return table_->setFloat(name, value);
}

bool FW_COMCALL FAttributeTableAccess::getFloat(const char* name, double* value) {
  FStringIDAttribute* entry = table_->find(name);
  if (!entry || !value) return false;
  *value = entry->getDouble();
  return true;
}

// As with getIntValue, 0.0 can also mean that the name is missing.
double FW_COMCALL FAttributeTableAccess::getFloatValue(const char* name) {
  FStringIDAttribute* entry = table_->find(name);
  return entry ? entry->getDouble() : 0.0;
}

bool FW_COMCALL FAttributeTableAccess::setString(const char* name, const char* text) {
  return table_->setString(name, text, false);
}

// The text belongs to the entry, so copy it before changing or removing that entry.
const char* FW_COMCALL FAttributeTableAccess::getString(const char* name) {
  FStringIDAttribute* entry = table_->find(name);
  return entry ? entry->getString() : nullptr;
}

bool FW_COMCALL FAttributeTableAccess::contains(const char* name) {
  return table_->contains(name);
}

bool FW_COMCALL FAttributeTableAccess::remove(const char* name) { return table_->remove(name); }

bool FW_COMCALL FAttributeTableAccess::isEmpty() { return table_->getCount() == 0; }

// Visits integers, floats and strings in table order. Objects, binary buffers included, are passed
// over without a call.
void FW_COMCALL FAttributeTableAccess::enumerate(FAttributeVisitorInterface* visitor) {
  if (!visitor) return;
  for (int32_t i = 0; i < table_->getCount(); ++i) {
    FStringIDAttribute* entry = table_->at(i);
    if (!entry) continue;
    if (entry->isInt())
      visitor->visitInt(entry->getName().text(), entry->getInt64());
    else if (entry->isFloat())
      visitor->visitFloat(entry->getName().text(), entry->getDouble());
    else if (entry->isString())
      visitor->visitString(entry->getName().text(), entry->getString());
  }
}

bool FW_COMCALL FAttributeTableAccess::setBinary(const char* name, const void* data,
                                                 int32_t size) {
  if (!name || !data || size <= 0) return false;
  auto* buffer = new (std::nothrow) CmBuffer(data, uint32_t(size));
  if (!buffer) return false;
  // With kAttrOwned the table takes over the buffer's first reference; if it refuses, the buffer
  // is released here.
  if (!table_->setObject(name, buffer, kAttrOwned)) {
    buffer->release();
    return false;
  }
  return true;
}

const void* FW_COMCALL FAttributeTableAccess::getBinaryPointer(const char* name,
                                                               int32_t minimumSize) {
  auto* buffer = static_cast<CmBuffer*>(table_->getObject(name, "CmBuffer"));
  // Compared in 64 bits so that signed and unsigned values do not mix: a minimumSize of -1 accepts
  // any buffer instead of turning into 4294967295.
  if (!buffer || int64_t(buffer->getCapacity()) < int64_t(minimumSize)) return nullptr;
  return buffer->data();
}

// Hands out a pointer into the table's buffer, with its capacity as the size. On failure both
// outputs keep their old values.
bool FW_COMCALL FAttributeTableAccess::getBinary(const char* name, const void** data,
                                                 int32_t* size) {
  if (!name || !data || !size) return false;
  auto* buffer = static_cast<CmBuffer*>(table_->getObject(name, "CmBuffer"));
  if (!buffer) return false;
  *data = buffer->data();
  *size = int32_t(buffer->getCapacity());
  return true;
}

// A framework object is stored bare, with no reference handed over, while a wrapper made here goes
// in as owned. Null ends up as an entry with an empty wrapper.
bool FW_COMCALL FAttributeTableAccess::setObject(const char* name, FUnknown* object) {
  if (CmObject* framework = objectOf(object)) return table_->setObject(name, framework, kAttrBare);
  CmDelegatingUnknown* wrapper = wrapForeign(object);
  if (!wrapper) return false;
  if (!table_->setObject(name, wrapper, kAttrOwned)) {
    wrapper->release();
    return false;
  }
  return true;
}

// A foreign interface stored by setObject comes back as its wrapper, not as the original pointer.
CmObject* FW_COMCALL FAttributeTableAccess::getObject(const char* name) {
  return table_->getObject(name);
}

// ---- host classes

namespace {

FUnknown* createTableAccess() {
  auto* access = new (std::nothrow) FAttributeTableAccess();
  // An accessor without a table is useless, as its methods use table_ unchecked. Releasing it
  // destroys it, which relies on the count starting at one.
  if (access && !access->getTable()) {
    access->releaseThunk();
    return nullptr;
  }
  return access ? static_cast<FAttributeTableInterface*>(access) : nullptr;
}

// The caller gets the accessor, and releasing it releases the set around it.
FUnknown* createAttributes() {
  auto* set = new (std::nothrow) FAttributes();
  return set ? set->getAccessor() : nullptr;  // the set's first reference
}

}  // namespace

void registerAttributeHostClasses() {
  registerClass(FAttributeTableInterface::kClassId, &createTableAccess);
  registerClass(FAttributeTableInterface::kSecondClassId, &createTableAccess);
  registerClass(kAttributesClassId, &createAttributes);
}
