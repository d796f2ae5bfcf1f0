// CmAssociation: a key and a value object (held without references of its own).
// CmDictionaryOps: the key-to-value operations shared by the three dictionaries.
// CmDictionary (on CmDLinkedList: key isEqual, insertion order), CmBTreeDictionary (on CmBTree:
// key compare, key order) and CmHashDictionary (on CmHashTable: key isEqual, key hashCode).
//
// References: removeKey, removeAll, the positional removals and destruction drop the
// dictionary's reference to each association. Mode 1 also owns one reference to each key and
// value (addPair hands the caller's over); mode 2 adds its own to the association, key and
// value on insertion; mode 0 never releases keys and values.
#pragma once

#include "framework/base/BTree.h"
#include "framework/base/HashTable.h"
#include "framework/base/Lists.h"

class CmAssociation : public CmObject {
  CM_CLASS(CmAssociation, CmObject)
 public:
  CmAssociation(CmObject* key = nullptr, CmObject* value = nullptr) : key_(key), value_(value) {}
  CmAssociation(const CmAssociation& other);  // clones of the other's key and value
  CmAssociation& operator=(const CmAssociation& other);
  CmObject* clone() const override { return new CmAssociation(*this); }

  // Against another association: by key (a null own key matches nothing).
  bool isEqual(const CmObject* other) const override;
  int compare(const CmObject* other) const override;
  int hashCode(int buckets) const override;
  // Key record, then value record; true only when both succeed.
  bool writeBinary(FObjectArchive& archive) override;
  bool readBinary(FObjectArchive& archive) override;

  CmObject* getKey() const { return key_; }
  CmObject* getValue() const { return value_; }
  void setKey(CmObject* key) { key_ = key; }
  void setValue(CmObject* value) { value_ = value; }

 private:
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
  // Mode 0 copies make new associations sharing the keys and values.
  bool copyFrom(const CmContainer& other) override;

  bool addPair(CmObject* key, CmObject* value);
  bool removeKey(const CmObject* key);
  CmAssociation* findAssociation(const CmObject* key) const;
  CmObject* get(const CmObject* key) const;
  CmObject* findKey(const CmObject* key) const;  // the stored key object
  bool setValue(const CmObject* key, CmObject* value);
  bool containsKey(const CmObject* key) const { return findAssociation(key) != nullptr; }

 protected:
  ~CmDictionaryOps() override = default;
  // Releases what the dictionary holds of a removed association's key, value and itself.
  void discard(CmObject* key, CmObject* value, CmAssociation* association);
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
