// CmIterator: the walking interface every container hands out.
// CmContainer: the abstract base of every object container (count, ownership mode, the shared
// operations, and the binary and attribute forms).
#pragma once

#include <cstdint>
#include <functional>

#include "framework/base/Object.h"

class CmLinkedList;
class FBinaryIO;

// Created by a container's newIterator, owned (and deleted) by the caller; it must not outlive
// the container. A new iterator stands on the first element.
class CmIterator {
 public:
  virtual ~CmIterator() = default;
  virtual bool isDone() const = 0;
  // next and previous return the element the iterator stood on, then move; null when done.
  virtual CmObject* next() = 0;
  virtual CmObject* previous() = 0;
  virtual CmObject* current() const = 0;
  virtual void first() = 0;
  virtual void last() = 0;
};

class CmContainer : public CmObject {
  CM_CLASS(CmContainer, CmObject)
 public:
  // What the container does with element references.
  enum Ownership : int16_t {
    kNone = 0,    // nothing; a dictionary's mode 0 takes over its associations and releases them
    kOwning = 1,  // takes over the caller's reference, releases on removal, copies clone
    kShared = 2,  // adds a reference on insertion, releases on removal
  };

  using Predicate = bool (*)(CmObject* element, void* userData);
  using Visitor = std::function<bool(CmObject* element)>;

  CmContainer() = default;
  CmContainer(const CmContainer&) : CmObject() {}
  CmContainer& operator=(const CmContainer&) = delete;

  CmObject* clone() const override = 0;

  // The count word (arrays: capacity; hash tables: bucket count).
  virtual int getSize() const { return count_; }
  virtual int getCount() const { return count_; }
  virtual bool isEmpty() const { return count_ == 0; }
  // kOwning takes over the caller's reference, kShared retains one, kNone keeps the pointer.
  virtual bool add(CmObject* element) = 0;
  // Removes the element the iterator stands on.
  virtual bool removeAtIterator(CmIterator& iterator) = 0;
  virtual bool remove(CmObject* element) = 0;
  virtual bool removeAt(int index) = 0;
  virtual void removeAll() = 0;
  virtual CmObject* at(int index) const;
  // The base searches ask the given object: object->isEqual(element).
  virtual CmObject* findEqual(const CmObject* object) const;
  virtual bool containsEqual(const CmObject* object) const;
  virtual bool contains(const CmObject* element) const;  // identity
  virtual int countEqual(const CmObject* object) const;
  virtual int indexOfEqual(const CmObject* object) const;
  virtual CmIterator* newIterator() const = 0;
  // Takes the other's mode, then adds its elements (clones in mode 1); keeps what is here.
  virtual bool copyFrom(const CmContainer& other);

  // Container form: int16 mode, int32 count, the element records. Reading holds every element
  // it read: a form stored without ownership (0) reads back as shared (2).
  bool readBinary(FObjectArchive& archive) override;
  bool writeBinary(FObjectArchive& archive) override;
  // Attributes "ownership" (only when not 0) and the object list "obj". Restoring holds every
  // element, as reading does: a state stored without ownership restores as shared (2).
  bool storeState(FAttributeStore& attributes) override;
  bool restoreState(FAttributeStore& attributes) override;

  int16_t getOwnership() const { return ownership_; }
  // Elements already inside are not touched.
  void setOwnership(int mode) { ownership_ = int16_t(mode); }

  // Element helpers every insertion and discarding removal calls.
  void retainElement(CmObject* element) const;
  void releaseElement(CmObject* element) const;
  // After a slot changed from old to element: retains the new one, then releases the old one;
  // nothing when they are the same object.
  void exchangeElement(CmObject* old, CmObject* element) const;

  // Adds every element of other (clones when this container owns); the mode stays.
  bool addAll(const CmContainer& other);
  bool removeAllOf(const CmContainer& other);
  // New mode-0 lists owned by the caller.
  CmLinkedList* selectEqual(const CmObject* object) const;
  CmLinkedList* select(Predicate predicate, void* userData) const;
  CmLinkedList* select(const Visitor& predicate) const;
  // Calls function for each element in order; stops after the first false.
  void forEach(Predicate function, void* userData) const;
  void forEach(const Visitor& function) const;
  CmObject* findFirst(Predicate predicate, void* userData) const;
  CmObject* findFirst(const Visitor& predicate) const;
  CmObject* findLast(Predicate predicate, void* userData) const;
  CmObject* findLast(const Visitor& predicate) const;

  bool writeOwnership(FBinaryIO& stream) const;
  bool readOwnership(FBinaryIO& stream);

 protected:
  int32_t count_ = 0;
  int16_t ownership_ = kNone;
};
