#include "framework/base/Dictionary.h"

#include <new>

#include "framework/base/MetaClass.h"
#include "framework/base/Persistence.h"

CM_REGISTER_CLASS(CmAssociation, CmObject, 0);
CM_REGISTER_CLASS(CmDictionary, CmDLinkedList, 0);
CM_REGISTER_CLASS(CmBTreeDictionary, CmBTree, 0);
CM_REGISTER_CLASS(CmHashDictionary, CmHashTable, 0);

CmAssociation::CmAssociation(const CmAssociation& other)
    : CmObject(),
      key_(other.key_ ? other.key_->clone() : nullptr),
      value_(other.value_ ? other.value_->clone() : nullptr) {}

CmAssociation& CmAssociation::operator=(const CmAssociation& other) {
  if (&other != this) {
    key_ = other.key_ ? other.key_->clone() : nullptr;
    value_ = other.value_ ? other.value_->clone() : nullptr;
  }
  return *this;
}

bool CmAssociation::isEqual(const CmObject* other) const {
  if (!other || !key_ || !other->isKindOf("CmAssociation")) return false;
  return key_->isEqual(static_cast<const CmAssociation*>(other)->key_);
}

int CmAssociation::compare(const CmObject* other) const {
  if (!other || !key_ || !other->isKindOf("CmAssociation")) return -1;
  return key_->compare(static_cast<const CmAssociation*>(other)->key_);
}

int CmAssociation::hashCode(int buckets) const {
  return key_ ? key_->hashCode(buckets) : CmObject::hashCode(buckets);
}

bool CmAssociation::writeBinary(FObjectArchive& archive) {
  bool keyOk = archive.writeObject(key_, true);
  bool valueOk = archive.writeObject(value_, true);
  return keyOk && valueOk;
}

bool CmAssociation::readBinary(FObjectArchive& archive) {
  key_ = archive.readObject("CmObject", true);
  value_ = key_ ? archive.readObject("CmObject", true) : nullptr;
  if (key_ && !value_) {
    // Nothing manages the pair of a failed read: the key's reference goes back.
    key_->release();
    key_ = nullptr;
  }
  return key_ && value_;
}

template <class Base>
CmAssociation* CmDictionaryOps<Base>::findAssociation(const CmObject* key) const {
  if (!key) return nullptr;
  CmAssociation probe(const_cast<CmObject*>(key), nullptr);
  return static_cast<CmAssociation*>(Base::findEqual(&probe));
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
  CmAssociation probe(const_cast<CmObject*>(key), nullptr);
  return Base::countEqual(&probe);
}

template <class Base>
bool CmDictionaryOps<Base>::add(CmObject* element) {
  if (!element || !element->isKindOf("CmAssociation")) return false;
  auto* a = static_cast<CmAssociation*>(element);
  if (Base::containsEqual(a) || !Base::add(a)) return false;
  if (this->ownership_ == CmContainer::kShared) {
    if (a->getKey()) a->getKey()->addRef();
    if (a->getValue()) a->getValue()->addRef();
  }
  return true;
}

template <class Base>
bool CmDictionaryOps<Base>::addPair(CmObject* key, CmObject* value) {
  if (!key) return false;
  auto* a = new (std::nothrow) CmAssociation(key, value);
  if (!a) return false;
  if (!add(a)) {
    delete a;  // the key and value stay the caller's
    return false;
  }
  if (this->ownership_ == CmContainer::kShared) a->release();  // add took its own reference
  return true;
}

template <class Base>
void CmDictionaryOps<Base>::discard(CmObject* key, CmObject* value, CmAssociation* association) {
  this->releaseElement(key);
  this->releaseElement(value);
  if (this->ownership_ == CmContainer::kNone) association->release();
}

template <class Base>
bool CmDictionaryOps<Base>::removeKey(const CmObject* key) {
  CmAssociation* a = findAssociation(key);
  if (!a) return false;
  CmObject* k = a->getKey();
  CmObject* v = a->getValue();
  // The association may be gone after its removal; its key and value were read before.
  bool removed = Base::remove(a);
  if (removed) discard(k, v, a);
  return removed;
}

template <class Base>
bool CmDictionaryOps<Base>::removeAtIterator(CmIterator& iterator) {
  auto* a = static_cast<CmAssociation*>(iterator.current());
  if (!a) return false;
  CmObject* k = a->getKey();
  CmObject* v = a->getValue();
  bool removed = Base::removeAtIterator(iterator);
  if (removed) discard(k, v, a);
  return removed;
}

template <class Base>
bool CmDictionaryOps<Base>::removeAt(int index) {
  auto* a = static_cast<CmAssociation*>(this->at(index));
  if (!a) return false;
  CmObject* k = a->getKey();
  CmObject* v = a->getValue();
  bool removed = Base::removeAt(index);
  if (removed) discard(k, v, a);
  return removed;
}

template <class Base>
void CmDictionaryOps<Base>::removeAll() {
  int16_t mode = this->ownership_;
  if (mode == CmContainer::kOwning || mode == CmContainer::kShared) {
    CmIterator* it = this->newIterator();
    while (it && !it->isDone()) {
      auto* a = static_cast<CmAssociation*>(it->next());
      this->releaseElement(a->getKey());
      this->releaseElement(a->getValue());
    }
    delete it;
  }
  this->ownership_ = CmContainer::kOwning;  // every association is released once
  Base::removeAll();
  this->ownership_ = mode;
}

template <class Base>
bool CmDictionaryOps<Base>::copyFrom(const CmContainer& other) {
  if (&other == this) return true;
  if (other.getOwnership() != CmContainer::kNone) return Base::copyFrom(other);
  // Mode 0: sharing the associations would have both dictionaries delete them.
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

template <class Base>
bool CmDictionaryOps<Base>::setValue(const CmObject* key, CmObject* value) {
  CmAssociation* a = findAssociation(key);
  if (!a) return false;
  this->releaseElement(a->getValue());
  a->setValue(value);
  if (value && this->ownership_ == CmContainer::kShared) value->addRef();
  return true;
}

template class CmDictionaryOps<CmDLinkedList>;
template class CmDictionaryOps<CmBTree>;
template class CmDictionaryOps<CmHashTable>;

CmDictionary& CmDictionary::operator=(const CmDictionary& other) {
  if (&other != this) {
    removeAll();
    copyFrom(other);
  }
  return *this;
}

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
