// CmMetaClass: one static record per registered class (name, stored name, parent, size,
// class word, create function). CmClassRegistry: the process-wide set of records, keyed by
// name, through which archives create objects by class name.
#pragma once

#include <cstdint>
#include <functional>

class CmObject;

using CmCreateFunction = CmObject* (*)();

class CmMetaClass {
 public:
  // Fills the record and registers it, creating the registry on first use.
  CmMetaClass(const char* name, const CmMetaClass* parent, CmCreateFunction create,
              uint16_t instanceSize, uint16_t classWord);
  // Alias: a record named alias that creates target's objects; target is stored under alias.
  CmMetaClass(CmMetaClass* target, const char* alias);

  CmMetaClass(const CmMetaClass&) = delete;
  CmMetaClass& operator=(const CmMetaClass&) = delete;

  const char* getName() const { return className_; }
  const char* getStoredName() const { return storedName_; }
  const CmMetaClass* getParent() const { return parent_; }
  uint16_t getInstanceSize() const { return instanceSize_; }
  uint16_t getClassWord() const { return classWord_; }
  CmCreateFunction getCreateFunction() const { return createFunction_; }

  bool isNamed(const char* name) const;
  bool isKindOf(const char* name) const;  // this record or any on its parent chain
  CmObject* createInstance() const;       // null for abstract classes

 private:
  const char* className_;
  const char* storedName_;
  const CmMetaClass* parent_;
  uint16_t instanceSize_;
  uint16_t classWord_;
  CmCreateFunction createFunction_;
};

// Process-wide; reached through instance(), which is null before the first record registers
// and after the application deleted the registry at shut-down. No lock: filled during static
// initialisation, read afterwards.
class CmClassRegistry {
 public:
  static CmClassRegistry* instance();
  // Creates the registry when there is none (the first record does this).
  static CmClassRegistry* ensure();

  CmClassRegistry();
  virtual ~CmClassRegistry();  // clears instance(); frees the tree, never the records
  CmClassRegistry(const CmClassRegistry&) = delete;
  CmClassRegistry& operator=(const CmClassRegistry&) = delete;

  bool add(const CmMetaClass* record);      // false only when memory runs out
  bool remove(const CmMetaClass* record);   // removes an entry of that record's name
  void removeAll();
  const CmMetaClass* findMetaClass(const char* name) const;
  bool contains(const char* name) const { return findMetaClass(name) != nullptr; }
  int countNamed(const char* name) const;
  int getCount() const { return count_; }
  // Walks the records in byte-wise name order.
  void forEach(const std::function<void(const CmMetaClass*)>& visit) const;

  // Null when the name is unknown or the class is abstract; else a new object (count 1).
  static CmObject* createObject(const char* name);

 private:
  struct Node;
  Node* root_ = nullptr;
  int count_ = 0;
};
