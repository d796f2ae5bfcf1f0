/*
 * Implements typed lists that are read through one shared cursor, and placeholders that turn
 * archived data into objects on demand. Every list's next() goes through FAttrList::advance(),
 * which rewinds at the end so that the next pass starts over. An FXmlInstance holds a stored state
 * until getObject() exchanges it for the restored object, and an FXmlReference forwards to the
 * instance set as its target, so all references to one instance yield the same object. A reference
 * must therefore be given its target before it can answer anything but null.
 */
#include "framework/io/AttrLists.h"

#include <cstring>
#include <new>

#include "framework/base/MetaClass.h"
#include "framework/io/Attributes.h"

// The two classes registered as abstract leave clone() pure, so no object of them can be made by
// name.
CM_REGISTER_ABSTRACT(FAttrList, CmObject, 0);
CM_REGISTER_CLASS(FObjectList, FAttrList, 0);
CM_REGISTER_CLASS(FSubList, FAttrList, 0);
CM_REGISTER_CLASS(FIntList, FAttrList, 0);
CM_REGISTER_CLASS(FFloatList, FAttrList, 0);
CM_REGISTER_CLASS(FStringList, FAttrList, 0);
CM_REGISTER_CLASS(FAttrBuffer, CmObject, 0);
CM_REGISTER_ABSTRACT(FXmlObject, CmObject, 0);
CM_REGISTER_CLASS(FXmlInstance, FXmlObject, 0);
CM_REGISTER_CLASS(FXmlReference, FXmlObject, 0);

namespace {

// Allocated with malloc, so it must be given back with free. The size includes the terminator:
// "abc" takes 4 bytes. Null when memory runs out.
char* copyText(const char* text) {
  size_t n = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(std::malloc(n));
  if (copy) std::memcpy(copy, text, n);
  return copy;
}

}  // namespace

int32_t FAttrList::advance() {
  // With two items the calls give 0, 1, -1 and then 0 again. An empty list gives -1 each time, and
  // a cursor out of range is treated as the end.
  if (cursor_ < 0 || cursor_ >= getCount()) {
    cursor_ = 0;
    return -1;
  }
  return cursor_++;
}

// ---- object and sub-lists

FObjectList::FObjectList(bool owning) : items_(0, 10) {
  items_.setOwnership(owning ? CmContainer::kOwning : CmContainer::kNone);
}

// The cursor is copied too, so a clone goes on reading where the original stood.
FObjectList::FObjectList(const FObjectList& other) : FAttrList(other), items_(other.items_) {}

CmObject* FObjectList::next() {
  int32_t i = advance();
  return i < 0 ? nullptr : items_.at(i);
}

FSubList::FSubList() : items_(0, 10) { items_.setOwnership(CmContainer::kOwning); }

FSubList::FSubList(const FSubList& other) : FAttrList(other), items_(other.items_) {}

// A null set is refused; after any false the reference is still the caller's.
bool FSubList::add(FAttributes* set) { return set && items_.add(set); }

FAttributes* FSubList::at(int32_t index) const {
  // The cast holds because add() accepts nothing but FAttributes and the array is not handed out.
  return static_cast<FAttributes*>(items_.at(index));
}

FAttributes* FSubList::next() {
  int32_t i = advance();
  return i < 0 ? nullptr : at(i);
}

// ---- value lists

FIntList::FIntList(const FIntList& other) : FAttrList(other) {
  // FGrowArray cannot be copied, so the values are added one by one.
  for (int32_t i = 0; i < other.getCount(); ++i) values_.add(other.at(i));
}

bool FIntList::next(int64_t& value) {
  int32_t i = advance();
  // The result tells the end from a stored 0; at the end the caller's variable keeps its value.
  if (i < 0) return false;
  value = values_.at(i);
  return true;
}

FFloatList::FFloatList(const FFloatList& other) : FAttrList(other) {
  for (int32_t i = 0; i < other.getCount(); ++i) values_.add(other.at(i));
}

bool FFloatList::next(double& value) {
  int32_t i = advance();
  if (i < 0) return false;
  value = values_.at(i);
  return true;
}

FStringList::FStringList(const FStringList& other)
    : FAttrList(other), ownsCopies_(other.ownsCopies_) {
  // ownsCopies_ is set by now, and add() depends on it: an owning list duplicates each string, a
  // borrowing one shares the pointers.
  for (int32_t i = 0; i < other.getCount(); ++i) add(other.at(i));
}

FStringList::~FStringList() {
  // Borrowed strings belong to the callers and must not be freed here.
  if (!ownsCopies_) return;
  for (int32_t i = 0; i < strings_.count(); ++i) std::free(const_cast<char*>(strings_.at(i)));
}

bool FStringList::add(const char* text) {
  if (!text) return false;
  if (!ownsCopies_) return strings_.add(text);
  char* copy = copyText(text);
  if (!copy) return false;
  if (strings_.add(copy)) return true;
  // The array could not grow, so nothing else would ever free this copy.
  std::free(copy);
  return false;
}

const char* FStringList::next() {
  int32_t i = advance();
  return i < 0 ? nullptr : strings_.at(i);
}

bool FStringList::makeOwning() {
  if (ownsCopies_) return true;
  int32_t n = strings_.count();
  // Copy everything first, so that a failure leaves the list as it was.
  char** copies = static_cast<char**>(std::calloc(size_t(n > 0 ? n : 1), sizeof(char*)));
  // At least one slot is asked for, because calloc of zero bytes may return null, which would look
  // like a failure for an empty list.
  if (!copies) return false;
  for (int32_t i = 0; i < n; ++i) {
    copies[i] = copyText(strings_.at(i));
    if (!copies[i]) {
      // Only the copies made so far are freed: a failure at index 2 frees 0 and 1.
      for (int32_t j = 0; j < i; ++j) std::free(copies[j]);
      std::free(copies);
      return false;
    }
  }
  // The old pointers are overwritten without being freed, since they were borrowed. Only the
  // temporary table goes; the strings now belong to the list.
  for (int32_t i = 0; i < n; ++i) strings_.data()[i] = copies[i];
  std::free(copies);
  ownsCopies_ = true;
  return true;
}

// ---- placeholders

bool FXmlObject::isEqual(const CmObject* other) const {
  if (other == this) return true;
  // An instance and a reference with the same id are equal, whatever their classes.
  return other && other->isKindOf("FXmlObject") &&
         static_cast<const FXmlObject*>(other)->id_ == id_;
}

int FXmlObject::compare(const CmObject* other) const {
  if (!other || !other->isKindOf("FXmlObject")) return CmObject::compare(other);
  uint32_t a = uint32_t(uint64_t(id_)), b = uint32_t(uint64_t(static_cast<const FXmlObject*>(other)->id_));
  // The unsigned difference wraps and is read as signed: 1 against 3 gives -2. Ids that differ
  // only above the low 32 bits give 0 here although isEqual() tells them apart.
  return int32_t(a - b);
}

int FXmlObject::hashCode(int buckets) const {
  if (buckets <= 0) return 0;
  // Id 288 with 10 buckets gives 18 % 10 = 8. Working unsigned keeps the bucket from being
  // negative for a negative id.
  return int((uint64_t(id_) >> 4) % uint64_t(buckets));
}

FXmlInstance::FXmlInstance(int64_t id, const char* className, CmRef<FAttributes> state)
    : FXmlObject(id), state_(state.detach()), className_(className) {}

FXmlInstance::FXmlInstance(const FXmlInstance& other)
    : FXmlObject(other), object_(other.object_), state_(other.state_), className_(other.className_) {
  // The copy shares the object or the state. If the object is not made yet, each of the two later
  // restores one of its own.
  if (object_) object_->addRef();
  if (state_) state_->addRef();
}

FXmlInstance::~FXmlInstance() {
  if (object_) object_->release();
  if (state_) state_->release();
}

CmObject* FXmlObject::getObjectOfKind(const char* kind) {
  CmObject* object = getObject();
  // The kind is checked on the finished object; FXmlInstance checks the class name beforehand.
  return object && (!kind || object->isKindOf(kind)) ? object : nullptr;
}

CmObject* FXmlInstance::getObjectOfKind(const char* kind) {
  if (!object_ && state_ && kind) {
    // The class named in the data is checked before anything is made.
    CmClassRegistry* registry = CmClassRegistry::instance();
    const CmMetaClass* metaClass = registry ? registry->findMetaClass(className_.text()) : nullptr;
    // The state is kept on this path, so a later request for a fitting kind can still make the
    // object.
    if (!metaClass || !metaClass->isKindOf(kind)) return nullptr;
  }
  return FXmlObject::getObjectOfKind(kind);
}

CmObject* FXmlInstance::getObject() {
  if (object_ || !state_) return object_;
  // The object is known before it restores itself, so a state that refers back to it (a
  // cycle) finds this object instead of making another one.
  FAttributes* state = state_;
  state_ = nullptr;
  object_ = CmClassRegistry::createObject(className_.text());
  if (object_ && !object_->restoreState(*state)) {
    CmObject* refused = object_;
    // Cleared before the release, so the placeholder never points at an object being destroyed.
    object_ = nullptr;
    refused->release();
  }
  // Released only now, because restoreState() reads from it.
  state->release();
  return object_;
}

FXmlReference::FXmlReference(const FXmlReference& other) : FXmlObject(other), target_(other.target_) {
  if (target_) target_->addRef();
}

FXmlReference::~FXmlReference() {
  if (target_) target_->release();
}

void FXmlReference::setTarget(FXmlInstance* target) {
  if (target == target_) return;
  // The new target is secured first, in case releasing the old one drops the last other reference
  // to it.
  if (target) target->addRef();
  if (target_) target_->release();
  target_ = target;
}

CmObject* FXmlReference::getObject() { return target_ ? target_->getObject() : nullptr; }

CmObject* FXmlReference::getObjectOfKind(const char* kind) {
  return target_ ? target_->getObjectOfKind(kind) : nullptr;
}

FAttributes* FXmlReference::getStoredState() {
  // Null also once the instance has made its object, as the state is given up then.
  return target_ ? target_->getStoredState() : nullptr;
}
