// CmMetaClass: one static record per registered class (name, stored name, parent, size,
// class word, create function). CmClassRegistry: the process-wide set of records, keyed by
// name, through which archives create objects by class name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>

class CmObject;

using CmCreateFunction = CmObject* (*)();

class CmMetaClass {
 public:
  // Records are constant-initialised (valid before any code runs) and registered only by an
  // explicit CmClassRegistry::registerClasses call, never by their construction.
  constexpr CmMetaClass(const char* name, const CmMetaClass* parent, CmCreateFunction create,
                        uint16_t instanceSize, uint16_t classWord)
      : className_(name),
        storedName_(name),
        parent_(parent),
        instanceSize_(instanceSize),
        classWord_(classWord),
        createFunction_(create) {}
  // Alias: a record named alias that creates target's objects. Once registered, target is
  // stored under alias.
  constexpr CmMetaClass(CmMetaClass* target, const char* alias)
      : className_(alias),
        storedName_(alias),
        parent_(nullptr),
        instanceSize_(0),
        classWord_(0),
        createFunction_(nullptr),
        aliasTarget_(target) {}

  CmMetaClass(const CmMetaClass&) = delete;
  CmMetaClass& operator=(const CmMetaClass&) = delete;

  const char* getName() const { return className_; }
  const char* getStoredName() const { return storedName_; }
  const CmMetaClass* getParent() const { return parent_; }
  uint16_t getInstanceSize() const { return instanceSize_; }
  uint16_t getClassWord() const { return classWord_; }
  CmCreateFunction getCreateFunction() const {
    return aliasTarget_ ? aliasTarget_->createFunction_ : createFunction_;
  }

  bool isNamed(const char* name) const;
  bool isKindOf(const char* name) const;  // this record or any on its parent chain
  CmObject* createInstance() const;       // null for abstract classes

 private:
  friend class CmClassRegistry;

  const char* className_;
  const char* storedName_;
  const CmMetaClass* parent_;
  uint16_t instanceSize_;
  uint16_t classWord_;
  CmCreateFunction createFunction_;
  CmMetaClass* aliasTarget_ = nullptr;
};

// Process-wide; reached through instance(), which is null before the first registration and
// after the application deleted the registry at shut-down. Each library's registration call
// (registerFrameworkBase() and the like) fills it when the program starts; lookups take no lock.
class CmClassRegistry {
 public:
  static CmClassRegistry* instance();
  // Creates the registry when there is none.
  static CmClassRegistry* ensure();
  // Adds each record the registry does not hold yet, creating the registry first; repeating a
  // call changes nothing. Registering an alias gives its target the alias as stored name.
  // False when memory ran out (the records that did not fit stay unregistered).
  static bool registerClasses(std::initializer_list<CmMetaClass*> records);

  CmClassRegistry();
  virtual ~CmClassRegistry();  // clears instance(); frees the tree, never the records
  CmClassRegistry(const CmClassRegistry&) = delete;
  CmClassRegistry& operator=(const CmClassRegistry&) = delete;

  bool add(const CmMetaClass* record);      // false only when memory runs out
  bool holds(const CmMetaClass* record) const;  // this very record, not just its name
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

 protected:
  // Node memory (tests override these to make allocation fail). Null when memory ran out.
  virtual void* allocateNode(size_t size);
  virtual void freeNode(void* node);

 private:
  struct Node;

  Node* root_ = nullptr;
  int count_ = 0;
};
