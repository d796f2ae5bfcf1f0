// CmAssociation: a key and a value object, each held by one reference of the association's own.
// CmDictionaryOps: the key-to-value operations shared by the three dictionaries.
// CmDictionary (on CmDLinkedList: key isEqual, insertion order), CmBTreeDictionary (on CmBTree:
// key compare, key order) and CmHashDictionary (on CmHashTable: key isEqual, key hashCode).
//
// References: an association releases its key and value when it goes, so any number of
// containers may hold it. removeKey, removeAll, the positional removals and destruction drop the
// dictionary's reference to each association (modes 0 and 1 take over the one add is given,
// mode 2 adds its own). addPair and setValue in mode 1 hand the caller's references to the key
// and value over to the association; in modes 0 and 2 the association adds its own.
#pragma once

#include "framework/base/BTree.h"
#include "framework/base/HashTable.h"
#include "framework/base/Lists.h"
#include "framework/base/Ref.h"

class CmAssociation : public CmObject {
  CM_CLASS(CmAssociation, CmObject)
 public:
  explicit CmAssociation(CmRef<CmObject> key = nullptr, CmRef<CmObject> value = nullptr)
      : key_(key.detach()), value_(value.detach()) {}
  CmAssociation(const CmAssociation& other);  // holds clones of the other's key and value
  // Releases the key and value held before, then holds clones of the other's.
  CmAssociation& operator=(const CmAssociation& other);
  ~CmAssociation() override;
  CmObject* clone() const override { return new CmAssociation(*this); }

  // Against another association: by key (a null own key matches nothing).
  bool isEqual(const CmObject* other) const override;
  int compare(const CmObject* other) const override;
  int hashCode(int buckets) const override;
  // Key record, then value record; true only when both succeed.
  bool writeBinary(FObjectArchive& archive) override;
  // Holds the references the archive hands out; releases what it held before.
  bool readBinary(FObjectArchive& archive) override;

  CmObject* getKey() const { return key_; }
  CmObject* getValue() const { return value_; }
  // Each releases the object held before.
  void setKey(CmRef<CmObject> key);
  void setValue(CmRef<CmObject> value);

 private:
  template <class>
  friend class CmDictionaryOps;

  CmObject* key_;
  CmObject* value_;
};

template <class Base>
class CmDictionaryOps : public Base {
 public:
  using Base::Base;

  // Only associations whose key is not present yet.
  bool add(CmObject* element) override;
  bool removeAtIterator(CmIterator& iterator) override;
  bool remove(CmObject* key) override { return removeKey(key); }
  bool removeAt(int index) override;
  void removeAll() override;
  CmObject* findEqual(const CmObject* key) const override { return findKey(key); }
  bool containsEqual(const CmObject* key) const override { return findAssociation(key); }
  int countEqual(const CmObject* key) const override;
  // Mode 0 copies make new associations holding the same keys and values.
  bool copyFrom(const CmContainer& other) override;

  // Mode 1 takes over the caller's references to key and value; modes 0 and 2 add their own.
  // Refused (a repeated key, no memory): the caller's references are untouched.
  bool addPair(CmObject* key, CmObject* value);
  bool removeKey(const CmObject* key);
  CmAssociation* findAssociation(const CmObject* key) const;
  CmObject* get(const CmObject* key) const;
  CmObject* findKey(const CmObject* key) const;  // the stored key object
  // As addPair does with the value; the old value is released by its association.
  bool setValue(const CmObject* key, CmObject* value);
  bool containsKey(const CmObject* key) const { return findAssociation(key) != nullptr; }

 protected:
  ~CmDictionaryOps() override = default;
  // After the base container removed an association: mode 0 drops the reference it took over.
  void discard(CmAssociation* association) const;
  // Hands a stack association lending key (no reference taken) to search.
  template <class Search>
  static auto searchBy(const CmObject* key, Search search);
};

class CmDictionary : public CmDictionaryOps<CmDLinkedList> {
  CM_CLASS(CmDictionary, CmDLinkedList)
 public:
  CmDictionary() = default;
  CmDictionary(const CmDictionary& other) : CmDictionaryOps() { copyFrom(other); }
  CmDictionary& operator=(const CmDictionary& other);
  ~CmDictionary() override { removeAll(); }
  CmObject* clone() const override { return new CmDictionary(*this); }

  // The key of the first association (in list order) whose value x has x->isEqual(value).
  CmObject* getKeyOf(const CmObject* value) const;
};

class CmBTreeDictionary : public CmDictionaryOps<CmBTree> {
  CM_CLASS(CmBTreeDictionary, CmBTree)
 public:
  explicit CmBTreeDictionary(int order = 3) : CmDictionaryOps(order) {}
  CmBTreeDictionary(const CmBTreeDictionary& other) : CmDictionaryOps(other.getOrder()) {
    copyFrom(other);
  }
  CmBTreeDictionary& operator=(const CmBTreeDictionary& other);
  ~CmBTreeDictionary() override { removeAll(); }
  CmObject* clone() const override { return new CmBTreeDictionary(*this); }
};

class CmHashDictionary : public CmDictionaryOps<CmHashTable> {
  CM_CLASS(CmHashDictionary, CmHashTable)
 public:
  explicit CmHashDictionary(int buckets = 10) : CmDictionaryOps(buckets) {}
  CmHashDictionary(const CmHashDictionary& other) : CmDictionaryOps(other.getBucketCount()) {
    copyFrom(other);
  }
  CmHashDictionary& operator=(const CmHashDictionary& other);
  ~CmHashDictionary() override { removeAll(); }
  CmObject* clone() const override { return new CmHashDictionary(*this); }
};
