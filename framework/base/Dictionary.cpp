/*
 * Implements keyed lookup on top of three element containers by storing key-value associations as
 * the elements and letting an association compare and hash as its key does. A search wraps the
 * bare key in a temporary association, so the base container's own findEqual and countEqual do the
 * work. The ownership mode decides who holds which reference: adding, replacing, removing and
 * copying pairs all read it, so it has to be right before they run. The template bodies live here
 * and are instantiated at the end for the three bases.
 */
#include "framework/base/Dictionary.h"

#include <new>

#include "framework/base/MetaClass.h"
#include "framework/base/Persistence.h"

// The dictionaries name the container beneath CmDictionaryOps as their parent, matching their
// CM_CLASS lines; the template itself is not registered.
CM_REGISTER_CLASS(CmAssociation, CmObject, 0);
CM_REGISTER_CLASS(CmDictionary, CmDLinkedList, 0);
CM_REGISTER_CLASS(CmBTreeDictionary, CmBTree, 0);
CM_REGISTER_CLASS(CmHashDictionary, CmHashTable, 0);

namespace {
// adopt takes over the reference that clone hands back, so no extra release is due; a null object
// gives a null reference.
CmRef<CmObject> cloneOf(const CmObject* object) {
  return CmRef<CmObject>::adopt(object ? object->clone() : nullptr);
}
}  // namespace

CmAssociation::CmAssociation(const CmAssociation& other)
    : CmObject(), key_(cloneOf(other.key_).detach()), value_(cloneOf(other.value_).detach()) {}

CmAssociation& CmAssociation::operator=(const CmAssociation& other) {
  if (&other != this) {
    setKey(cloneOf(other.key_));
    setValue(cloneOf(other.value_));
  }
  return *this;
}

CmAssociation::~CmAssociation() {
  setKey(nullptr);
  setValue(nullptr);
}

// The new key is stored before the old one is released. Passing the present key again works too:
// the argument holds its own reference, so the count goes from 2 back to 1 and not to 0.
void CmAssociation::setKey(CmRef<CmObject> key) {
  CmObject* old = key_;
  key_ = key.detach();
  if (old) old->release();
}

void CmAssociation::setValue(CmRef<CmObject> value) {
  CmObject* old = value_;
  value_ = value.detach();
  if (old) old->release();
}

// Equality rests on the key alone, which lets a probe without a value match a stored pair.
bool CmAssociation::isEqual(const CmObject* other) const {
  if (!other || !key_ || !other->isKindOf("CmAssociation")) return false;
  return key_->isEqual(static_cast<const CmAssociation*>(other)->key_);
}

int CmAssociation::compare(const CmObject* other) const {
  if (!other || !key_ || !other->isKindOf("CmAssociation")) return -1;
  return key_->compare(static_cast<const CmAssociation*>(other)->key_);
}

// Must agree with isEqual: a probe lending a key hashes exactly as that key does, so a hash table
// looks in the bucket where the stored pair was put.
int CmAssociation::hashCode(int buckets) const {
  return key_ ? key_->hashCode(buckets) : CmObject::hashCode(buckets);
}

bool CmAssociation::writeBinary(FObjectArchive& archive) {
  bool keyOk = archive.writeObject(key_, true);
  bool valueOk = archive.writeObject(value_, true);
  return keyOk && valueOk;
}

bool CmAssociation::readBinary(FObjectArchive& archive) {
  setKey(nullptr);
  setValue(nullptr);
  setKey(CmRef<CmObject>::adopt(archive.readObject("CmObject", true)));
  // The value is read only after a key arrived, and a null value counts as failure, so success
  // means that both are set.
  if (key_) setValue(CmRef<CmObject>::adopt(archive.readObject("CmObject", true)));
  // A pair half read holds nothing: the key goes back at once.
  if (!value_) setKey(nullptr);
  return key_ && value_;
}

// Runs search with a stack association that borrows key without taking a reference. The const_cast
// is needed because key_ is not const, and the search is expected to leave the key unchanged.
template <class Base>
template <class Search>
auto CmDictionaryOps<Base>::searchBy(const CmObject* key, Search search) {
  CmAssociation probe;
  probe.key_ = const_cast<CmObject*>(key);
  auto found = search(&probe);
  probe.key_ = nullptr;  // lent: the probe releases nothing
  return found;
}

template <class Base>
CmAssociation* CmDictionaryOps<Base>::findAssociation(const CmObject* key) const {
  if (!key) return nullptr;
  return searchBy(key, [this](CmAssociation* probe) {
    return static_cast<CmAssociation*>(Base::findEqual(probe));
  });
}

template <class Base>
CmObject* CmDictionaryOps<Base>::get(const CmObject* key) const {
  CmAssociation* a = findAssociation(key);
  return a ? a->getValue() : nullptr;
}

template <class Base>
CmObject* CmDictionaryOps<Base>::findKey(const CmObject* key) const {
  CmAssociation* a = findAssociation(key);
  return a ? a->getKey() : nullptr;
}

template <class Base>
int CmDictionaryOps<Base>::countEqual(const CmObject* key) const {
  if (!key) return 0;
  return searchBy(key, [this](CmAssociation* probe) { return Base::countEqual(probe); });
}

// Base::containsEqual is called by its qualified name because the override in this class takes a
// bare key, while here a whole association is compared with the stored ones.
template <class Base>
bool CmDictionaryOps<Base>::add(CmObject* element) {
  if (!element || !element->isKindOf("CmAssociation")) return false;
  auto* a = static_cast<CmAssociation*>(element);
  return !Base::containsEqual(a) && Base::add(a);
}

// In mode 1 a key arriving with one reference goes to 2 when the association retains it and back
// to 1 when the caller's is released. In mode 2 the new association goes to 2 in add and back to 1
// here. In mode 0 its first reference simply becomes the dictionary's.
template <class Base>
bool CmDictionaryOps<Base>::addPair(CmObject* key, CmObject* value) {
  if (!key) return false;
  auto* a = new (std::nothrow) CmAssociation(CmRef<CmObject>::retain(key),
                                             CmRef<CmObject>::retain(value));
  if (!a) return false;
  if (!add(a)) {
    a->release();  // drops only the references it added
    return false;
  }
  if (this->ownership_ == CmContainer::kOwning) {
    // The association's references now stand for the caller's.
    key->release();
    if (value) value->release();
  }
  if (this->ownership_ == CmContainer::kShared) a->release();  // add took its own reference
  return true;
}

template <class Base>
void CmDictionaryOps<Base>::discard(CmAssociation* association) const {
  if (this->ownership_ == CmContainer::kNone) association->release();
}

// Base::remove must stay qualified: the remove override calls removeKey and would recurse. discard
// comes last, since in mode 0 it may free the association.
template <class Base>
bool CmDictionaryOps<Base>::removeKey(const CmObject* key) {
  CmAssociation* a = findAssociation(key);
  if (!a || !Base::remove(a)) return false;
  discard(a);
  return true;
}

template <class Base>
bool CmDictionaryOps<Base>::removeAtIterator(CmIterator& iterator) {
  auto* a = static_cast<CmAssociation*>(iterator.current());
  if (!a || !Base::removeAtIterator(iterator)) return false;
  discard(a);
  return true;
}

template <class Base>
bool CmDictionaryOps<Base>::removeAt(int index) {
  // Fetched before the removal, because afterwards the index no longer names this association and
  // discard still needs it.
  auto* a = static_cast<CmAssociation*>(this->at(index));
  if (!a || !Base::removeAt(index)) return false;
  discard(a);
  return true;
}

template <class Base>
void CmDictionaryOps<Base>::removeAll() {
  // The mode is put back afterwards because later addPair and setValue calls decide by it whose
  // references they take.
  int16_t mode = this->ownership_;
  this->ownership_ = CmContainer::kOwning;  // every association is released once
  Base::removeAll();
  this->ownership_ = mode;
}

// Adds to what is already here. In the mode 0 branch a key that is present keeps its current
// value, since addPair refuses the repeat.
template <class Base>
bool CmDictionaryOps<Base>::copyFrom(const CmContainer& other) {
  if (&other == this) return true;
  if (other.getOwnership() != CmContainer::kNone) return Base::copyFrom(other);
  // Mode 0 takes over its associations: sharing them would have both dictionaries release them.
  this->ownership_ = CmContainer::kNone;
  CmIterator* it = other.newIterator();
  while (it && !it->isDone()) {
    CmObject* element = it->next();
    if (element->isKindOf("CmAssociation")) {
      auto* a = static_cast<CmAssociation*>(element);
      addPair(a->getKey(), a->getValue());
    }
  }
  delete it;
  return true;
}

// An unknown key returns false before any reference is taken, so in mode 1 the value still belongs
// to the caller then.
template <class Base>
bool CmDictionaryOps<Base>::setValue(const CmObject* key, CmObject* value) {
  CmAssociation* a = findAssociation(key);
  if (!a) return false;
  a->setValue(this->ownership_ == CmContainer::kOwning ? CmRef<CmObject>::adopt(value)
                                                        : CmRef<CmObject>::retain(value));
  return true;
}

// Other source files see just the declarations and link against these instantiations; a dictionary
// on a further base container needs its own line here.
template class CmDictionaryOps<CmDLinkedList>;
template class CmDictionaryOps<CmBTree>;
template class CmDictionaryOps<CmHashTable>;

// The self check matters because removeAll would empty the source before it is copied. Clearing
// first keeps old pairs from blocking incoming ones with equal keys.
CmDictionary& CmDictionary::operator=(const CmDictionary& other) {
  if (&other != this) {
    removeAll();
    copyFrom(other);
  }
  return *this;
}

// Values are not indexed, so this walks the list node by node and skips pairs with a null value.
// The cast relies on add accepting nothing but associations.
CmObject* CmDictionary::getKeyOf(const CmObject* value) const {
  if (!value) return nullptr;
  for (Node* n = getHead(); n; n = n->next) {
    auto* a = static_cast<CmAssociation*>(n->element);
    if (a->getValue() && a->getValue()->isEqual(value)) return a->getKey();
  }
  return nullptr;
}

CmBTreeDictionary& CmBTreeDictionary::operator=(const CmBTreeDictionary& other) {
  if (&other != this) {
    removeAll();
    copyFrom(other);
  }
  return *this;
}

CmHashDictionary& CmHashDictionary::operator=(const CmHashDictionary& other) {
  if (&other != this) {
    removeAll();
    copyFrom(other);
  }
  return *this;
}
